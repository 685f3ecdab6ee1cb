#pragma once

#include <functional>
#include <map>
#include <string>

namespace engine {

class GameObject;

// Templates that scenes instantiate by name: each is a function that fills a fresh object.
class Templates {
public:
    using Builder = std::function<void(GameObject& root)>;

    void registerTemplate(const std::string& name, Builder build) { builders[name] = std::move(build); }
    bool has(const std::string& name) const { return builders.count(name) != 0; }
    const Builder* find(const std::string& name) const {
        auto it = builders.find(name);
        return it == builders.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Builder> builders;
};

}  // namespace engine
