// The skin kit's exported entry points (library "SkinH_EL"), loaded by the program at run time.
#pragma once

#define SKINKIT_EXPORT extern "C" __attribute__((visibility("default")))

// Dresses the running Qt application with the skin in data (".SHE" format): its palette and style sheet, every
// colour shifted by hue (degrees), saturation and brightness (percent, -100..100). Call on the GUI thread. The password
// is unused (our skins are not encrypted). Returns 1 when the skin was applied, 0 when the data is not a skin, no
// application exists or the caller is not on the GUI thread (the look is then left as it was).
SKINKIT_EXPORT int SkinH_AttachRes(const unsigned char* data, int size, const char* password, int hue, int saturation,
                                   int brightness);

// How many SkinH_AttachRes calls this process has made, successful or not.
SKINKIT_EXPORT int SkinH_AttachCount();
