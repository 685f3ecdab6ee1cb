#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/math/Color.h"

namespace engine {

class RenderTexture;

// Plays a video clip into its own render texture. Nothing is decoded here: the player keeps what a
// renderer would need (the clip, whether it is prepared and playing, the texture's fill after a clear).
class VideoPlayer final : public Component {
public:
    std::string clip;
    Color targetTextureFill = Color::clear;  // what the render texture shows before the first frame
    RenderTexture* targetTexture = nullptr;  // where the frames go, when the player has one

    void prepare() { prepared = true; }
    void play() {
        prepared = true;
        playing = true;
    }
    void stop() { playing = false; }
    void clearTargetTexture(Color fill) { targetTextureFill = fill; }

    bool isPrepared() const { return prepared; }
    bool isPlaying() const { return playing; }

private:
    bool prepared = false;
    bool playing = false;
};

}  // namespace engine
