#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/ComputeBuffer.h"

namespace engine {

// A material as data: its named properties, shared by every renderer that draws with it, so that
// setting one changes them all.
class Material {
public:
    explicit Material(std::string name) : materialName(std::move(name)) {}

    const std::string& name() const { return materialName; }
    void setFloat(const std::string& property, float value) { floats[property] = value; }
    // None while the property was never set.
    std::optional<float> getFloat(const std::string& property) const {
        auto it = floats.find(property);
        return it == floats.end() ? std::nullopt : std::optional<float>(it->second);
    }

    void setInt(const std::string& property, int value) { ints[property] = value; }
    std::optional<int> getInt(const std::string& property) const {
        auto it = ints.find(property);
        return it == ints.end() ? std::nullopt : std::optional<int>(it->second);
    }
    // Binds a GPU buffer to the property; the material keeps it while bound.
    void setBuffer(const std::string& property, std::shared_ptr<ComputeBuffer> buffer) {
        buffers[property] = std::move(buffer);
    }
    // Null while no buffer was bound to the property.
    const ComputeBuffer* getBuffer(const std::string& property) const {
        auto it = buffers.find(property);
        return it == buffers.end() ? nullptr : it->second.get();
    }

private:
    std::string materialName;
    std::map<std::string, float> floats;
    std::map<std::string, int> ints;
    std::map<std::string, std::shared_ptr<ComputeBuffer>> buffers;
};

// The materials of the app by name; they outlive scene loads, as assets do.
class Materials {
public:
    // The material of that name, made on first use.
    Material& get(const std::string& name) { return book.try_emplace(name, name).first->second; }
    const Material* find(const std::string& name) const {
        auto it = book.find(name);
        return it == book.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Material> book;
};

}  // namespace engine
