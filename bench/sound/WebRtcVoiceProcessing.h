#pragma once

#include "media/VoiceProcessing.h"

#include <memory>

namespace media {

// The other library measured for the microphone's chain (see bench_sound_echo).
std::unique_ptr<VoiceProcessing> createWebRtcVoiceProcessing();

} // namespace media
