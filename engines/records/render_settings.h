// The renderer's settings: one plain record saved byte for byte in scene files,
// the constant table that describes each setting to the rollouts and scripts,
// the quality presets and setting one value by its script name.
#pragma once

#include <cstddef>
#include <cstdint>

// 548 bytes of 4-byte fields, little-endian; the offsets are part of the scene-file
// format (an older, shorter record is a prefix of this one). Colours are three
// linear floats. Bools hold 0 or 1, choices the zero-based item index. The comment
// after each field is its byte offset.
struct RenderSettings {
    int32_t background = 0;  // 0
    int32_t outputSpace = 0;  // 4
    float exposure = 1.0f;  // 8
    int32_t toneMap = 1;  // 12
    float gamma = 2.2f;  // 16
    float contrast = 1.0f;  // 20
    float saturation = 1.0f;  // 24
    int32_t engine = 0;  // 28
    int32_t aa = 4;  // 32
    int32_t progressiveFB = 1;  // 36
    float stepQuality = 1.0f;  // 40
    float pixelStep = 1.0f;  // 44
    int32_t maxSteps = 700;  // 48
    int32_t emptySkip = 1;  // 52
    int32_t lightSteps = 0;  // 56
    float lightReach = 1.0f;  // 60
    float nearRange = 12000.0f;  // 64
    int32_t gridMillions = 64;  // 68
    int32_t farMillions = 64;  // 72
    float gridQuality = 1.0f;  // 76
    float densityMul = 1.0f;  // 80
    int32_t useSceneSun = 1;  // 84
    float sunAzimuth = 35.0f;  // 88
    float sunElevation = 40.0f;  // 92
    float sunIntensity = 1.0f;  // 96
    float sunWarmth = 0.0f;  // 100
    float sunTint[3] = {1.0f, 1.0f, 1.0f};  // 104
    float silverLining = 1.0f;  // 116
    float powder = 1.0f;  // 120
    float shadowDensity = 1.0f;  // 124
    float msBoost = 1.0f;  // 128
    int32_t gi = 1;  // 132
    float giStrength = 1.0f;  // 136
    float groundBounce = 0.5f;  // 140
    int32_t giQuality = 1;  // 144
    float ambientFloor = 0.0f;  // 148
    float zenith[3] = {0.07f, 0.22f, 0.62f};  // 152
    float horizon[3] = {0.42f, 0.57f, 0.79f};  // 164
    float ground[3] = {0.36f, 0.4f, 0.34f};  // 176
    float sunGlow = 1.0f;  // 188
    float sunDisc = 1.0f;  // 192
    float hazeDistance = 60000.0f;  // 196
    float hazeAmount = 0.6f;  // 200
    float depthMin = 0.0f;  // 204
    float depthRange = 60000.0f;  // 208
    float velRange = 32.0f;  // 212
    float odRange = 8.0f;  // 216
    float previewScale = 0.5f;  // 220
    int32_t previewAA = 1;  // 224
    int32_t previewMillions = 12;  // 228
    int32_t progressive = 1;  // 232
    int32_t previewMaxSamples = 64;  // 236
    int32_t bakeEvery = 1;  // 240
    int32_t showStats = 1;  // 244
    float previewGridScale = 0.5f;  // 248, no table row: only a loaded record changes it
    int32_t reserved[16] = {};  // 252, written as 0 and read by nothing
    int32_t ltOn = 0;  // 316
    int32_t ltMode = 0;  // 320
    float ltPerMinute = 8.0f;  // 324
    float ltIntensity = 1.0f;  // 328
    float ltColor[3] = {0.78f, 0.84f, 1.0f};  // 332
    float ltBranches = 0.6f;  // 344
    float ltGroundRatio = 0.6f;  // 348
    float ltGlow = 1.5f;  // 352
    float ltGroundZ = 0.0f;  // 356
    int32_t ltSeed = 1;  // 360
    int32_t skyAuto = 1;  // 364
    int32_t ltPerFrame = 1;  // 368
    int32_t ltObjects = 1;  // 372
    float ltMinHeight = 40.0f;  // 376
    float ltSlowMo = 1.0f;  // 380
    int32_t meshOn = 1;  // 384
    float aoDist = 25.0f;  // 388
    float aoAmount = 1.0f;  // 392
    int32_t meshLights = 1;  // 396
    int32_t meshRefl = 1;  // 400
    float emitMul = 1.0f;  // 404
    int32_t cloudShadows = 1;  // 408
    int32_t denoise = 1;  // 412
    int32_t envUse = 1;  // 416
    float envMul = 1.0f;  // 420
    float envRot = 0.0f;  // 424
    int32_t envBg = 1;  // 428
    int32_t envSun = 1;  // 432
    int32_t unitMode = 1;  // 436
    int32_t snowOn = 0;  // 440
    float snowAmount = 0.6f;  // 444
    float snowMaxSlope = 45.0f;  // 448
    float snowSoft = 12.0f;  // 452
    float snowPatch = 0.5f;  // 456
    float snowSize = 6.0f;  // 460
    float snowColor[3] = {0.92f, 0.94f, 0.97f};  // 464
    float snowRough = 0.55f;  // 476
    float snowSparkle = 0.5f;  // 480
    int32_t snowShelter = 1;  // 484
    float snowShelterDist = 40.0f;  // 488
    float snowLine = -100000.0f;  // 492
    float snowLineFade = 50.0f;  // 496
    int32_t wetOn = 0;  // 500
    float wetAmount = 0.7f;  // 504
    float puddles = 0.4f;  // 508
    float puddleSize = 4.0f;  // 512
    float ltThickness = 1.0f;  // 516
    float ltJagged = 1.0f;  // 520
    int32_t ltStrokes = 0;  // 524
    float ltStrokeFade = 45.0f;  // 528
    float ltAfterglow = 1.0f;  // 532
    float ltCloudLight = 1.0f;  // 536
    float ltHalo = 1.0f;  // 540
    int32_t camExposure = 0;  // 544
};

static_assert(sizeof(wchar_t) == 4, "setting names are 4-byte wide strings on this platform");
static_assert(sizeof(RenderSettings) == 548, "RenderSettings is stored raw in scene files");
static_assert(offsetof(RenderSettings, background) == 0);
static_assert(offsetof(RenderSettings, outputSpace) == 4);
static_assert(offsetof(RenderSettings, exposure) == 8);
static_assert(offsetof(RenderSettings, toneMap) == 12);
static_assert(offsetof(RenderSettings, gamma) == 16);
static_assert(offsetof(RenderSettings, contrast) == 20);
static_assert(offsetof(RenderSettings, saturation) == 24);
static_assert(offsetof(RenderSettings, engine) == 28);
static_assert(offsetof(RenderSettings, aa) == 32);
static_assert(offsetof(RenderSettings, progressiveFB) == 36);
static_assert(offsetof(RenderSettings, stepQuality) == 40);
static_assert(offsetof(RenderSettings, pixelStep) == 44);
static_assert(offsetof(RenderSettings, maxSteps) == 48);
static_assert(offsetof(RenderSettings, emptySkip) == 52);
static_assert(offsetof(RenderSettings, lightSteps) == 56);
static_assert(offsetof(RenderSettings, lightReach) == 60);
static_assert(offsetof(RenderSettings, nearRange) == 64);
static_assert(offsetof(RenderSettings, gridMillions) == 68);
static_assert(offsetof(RenderSettings, farMillions) == 72);
static_assert(offsetof(RenderSettings, gridQuality) == 76);
static_assert(offsetof(RenderSettings, densityMul) == 80);
static_assert(offsetof(RenderSettings, useSceneSun) == 84);
static_assert(offsetof(RenderSettings, sunAzimuth) == 88);
static_assert(offsetof(RenderSettings, sunElevation) == 92);
static_assert(offsetof(RenderSettings, sunIntensity) == 96);
static_assert(offsetof(RenderSettings, sunWarmth) == 100);
static_assert(offsetof(RenderSettings, sunTint) == 104);
static_assert(offsetof(RenderSettings, silverLining) == 116);
static_assert(offsetof(RenderSettings, powder) == 120);
static_assert(offsetof(RenderSettings, shadowDensity) == 124);
static_assert(offsetof(RenderSettings, msBoost) == 128);
static_assert(offsetof(RenderSettings, gi) == 132);
static_assert(offsetof(RenderSettings, giStrength) == 136);
static_assert(offsetof(RenderSettings, groundBounce) == 140);
static_assert(offsetof(RenderSettings, giQuality) == 144);
static_assert(offsetof(RenderSettings, ambientFloor) == 148);
static_assert(offsetof(RenderSettings, zenith) == 152);
static_assert(offsetof(RenderSettings, horizon) == 164);
static_assert(offsetof(RenderSettings, ground) == 176);
static_assert(offsetof(RenderSettings, sunGlow) == 188);
static_assert(offsetof(RenderSettings, sunDisc) == 192);
static_assert(offsetof(RenderSettings, hazeDistance) == 196);
static_assert(offsetof(RenderSettings, hazeAmount) == 200);
static_assert(offsetof(RenderSettings, depthMin) == 204);
static_assert(offsetof(RenderSettings, depthRange) == 208);
static_assert(offsetof(RenderSettings, velRange) == 212);
static_assert(offsetof(RenderSettings, odRange) == 216);
static_assert(offsetof(RenderSettings, previewScale) == 220);
static_assert(offsetof(RenderSettings, previewAA) == 224);
static_assert(offsetof(RenderSettings, previewMillions) == 228);
static_assert(offsetof(RenderSettings, progressive) == 232);
static_assert(offsetof(RenderSettings, previewMaxSamples) == 236);
static_assert(offsetof(RenderSettings, bakeEvery) == 240);
static_assert(offsetof(RenderSettings, showStats) == 244);
static_assert(offsetof(RenderSettings, previewGridScale) == 248);
static_assert(offsetof(RenderSettings, reserved) == 252);
static_assert(offsetof(RenderSettings, ltOn) == 316);
static_assert(offsetof(RenderSettings, ltMode) == 320);
static_assert(offsetof(RenderSettings, ltPerMinute) == 324);
static_assert(offsetof(RenderSettings, ltIntensity) == 328);
static_assert(offsetof(RenderSettings, ltColor) == 332);
static_assert(offsetof(RenderSettings, ltBranches) == 344);
static_assert(offsetof(RenderSettings, ltGroundRatio) == 348);
static_assert(offsetof(RenderSettings, ltGlow) == 352);
static_assert(offsetof(RenderSettings, ltGroundZ) == 356);
static_assert(offsetof(RenderSettings, ltSeed) == 360);
static_assert(offsetof(RenderSettings, skyAuto) == 364);
static_assert(offsetof(RenderSettings, ltPerFrame) == 368);
static_assert(offsetof(RenderSettings, ltObjects) == 372);
static_assert(offsetof(RenderSettings, ltMinHeight) == 376);
static_assert(offsetof(RenderSettings, ltSlowMo) == 380);
static_assert(offsetof(RenderSettings, meshOn) == 384);
static_assert(offsetof(RenderSettings, aoDist) == 388);
static_assert(offsetof(RenderSettings, aoAmount) == 392);
static_assert(offsetof(RenderSettings, meshLights) == 396);
static_assert(offsetof(RenderSettings, meshRefl) == 400);
static_assert(offsetof(RenderSettings, emitMul) == 404);
static_assert(offsetof(RenderSettings, cloudShadows) == 408);
static_assert(offsetof(RenderSettings, denoise) == 412);
static_assert(offsetof(RenderSettings, envUse) == 416);
static_assert(offsetof(RenderSettings, envMul) == 420);
static_assert(offsetof(RenderSettings, envRot) == 424);
static_assert(offsetof(RenderSettings, envBg) == 428);
static_assert(offsetof(RenderSettings, envSun) == 432);
static_assert(offsetof(RenderSettings, unitMode) == 436);
static_assert(offsetof(RenderSettings, snowOn) == 440);
static_assert(offsetof(RenderSettings, snowAmount) == 444);
static_assert(offsetof(RenderSettings, snowMaxSlope) == 448);
static_assert(offsetof(RenderSettings, snowSoft) == 452);
static_assert(offsetof(RenderSettings, snowPatch) == 456);
static_assert(offsetof(RenderSettings, snowSize) == 460);
static_assert(offsetof(RenderSettings, snowColor) == 464);
static_assert(offsetof(RenderSettings, snowRough) == 476);
static_assert(offsetof(RenderSettings, snowSparkle) == 480);
static_assert(offsetof(RenderSettings, snowShelter) == 484);
static_assert(offsetof(RenderSettings, snowShelterDist) == 488);
static_assert(offsetof(RenderSettings, snowLine) == 492);
static_assert(offsetof(RenderSettings, snowLineFade) == 496);
static_assert(offsetof(RenderSettings, wetOn) == 500);
static_assert(offsetof(RenderSettings, wetAmount) == 504);
static_assert(offsetof(RenderSettings, puddles) == 508);
static_assert(offsetof(RenderSettings, puddleSize) == 512);
static_assert(offsetof(RenderSettings, ltThickness) == 516);
static_assert(offsetof(RenderSettings, ltJagged) == 520);
static_assert(offsetof(RenderSettings, ltStrokes) == 524);
static_assert(offsetof(RenderSettings, ltStrokeFade) == 528);
static_assert(offsetof(RenderSettings, ltAfterglow) == 532);
static_assert(offsetof(RenderSettings, ltCloudLight) == 536);
static_assert(offsetof(RenderSettings, ltHalo) == 540);
static_assert(offsetof(RenderSettings, camExposure) == 544);

// Kinds of description rows (5 and 7 are unused).
enum SettingKind : int32_t {
    kSettingFloat = 0,    // edit field with spinner
    kSettingInt = 1,      // edit field with spinner
    kSettingChoice = 2,   // drop-down list
    kSettingBool = 3,     // check box
    kSettingColour = 4,   // colour swatch
    kSettingButton = 6,   // push button; `action` says what it does
    kSettingPresets = 8,  // four preset buttons with consecutive control ids
    kSettingText = 9,     // read-only status line filled by the rollout code
};

// Button actions.
inline constexpr int32_t kSettingActionOpenPlayback = 0;
inline constexpr int32_t kSettingActionResetAll = 1;

// One row of the description table.
struct SettingDesc {
    int32_t rollout;        // 0..6: Output, Quality and speed, Sun and lighting, Sky and
                            // atmosphere, Meshes and lights, Weather, Playback window
    int32_t control;        // dialog control id (a spinner sits at control + 1)
    int32_t kind;           // SettingKind
    int32_t reserved;       // 0
    int64_t offset;         // byte offset in RenderSettings; 0 for buttons, presets and texts
    int32_t action;         // buttons only
    float minimum;
    float maximum;
    float step;             // spinner increment
    const wchar_t* name;    // script name; null for the preset row and the buttons
};

// The items of one drop-down list, separated by '|', item 0 first.
struct SettingChoiceList {
    int32_t control;
    const wchar_t* items;
};

inline constexpr int kSettingTableRows = 118;
inline constexpr int kSettingChoiceRows = 8;
extern const SettingDesc kSettingTable[kSettingTableRows];
extern const SettingChoiceList kSettingChoices[kSettingChoiceRows];

// The process-wide instance, edited only on the host's user-interface thread. It
// holds the defaults from program start (constant-initialised).
RenderSettings& GlobalRenderSettings();

// Writes every byte: each default, 0.5 at previewGridScale, zeros in the reserved
// words. Returns s.
RenderSettings* InitRenderSettings(RenderSettings* s);

// Sets the eight quality settings of a preset: 0 Draft, 1 Preview, 2 Production,
// anything else Ultra. Touches nothing else and refreshes nothing.
void ApplyQualityPreset(RenderSettings* s, int32_t preset);

// Whether the row has a non-empty script name equal to name ignoring case.
bool SettingNameMatches(const SettingDesc& row, const wchar_t* name);

// Sets one value of the process-wide instance by its script name (case-insensitive)
// through StoreSettingValue, then runs the refresh hook. False (nothing changed, no
// refresh) for null input, count below 1, an unknown name, or a value the row refuses.
bool SetSettingByName(const wchar_t* name, const float* values, int count);

// Stores values[0 .. count) (count >= 1) into the row's field of s by the row's kind:
// a float is raised to the minimum, then lowered to the maximum (NaN becomes the
// minimum); an int or choice is rounded half up and clamped the same way; a bool
// becomes 1 when not 0 (NaN included); a colour takes three values when count >= 3,
// else the first value in every channel, unclamped. False, storing nothing, for a row
// that holds no value or a colour value that is not finite.
bool StoreSettingValue(RenderSettings* s, const SettingDesc& row, const float* values, int count);

// Brings every valued row of a record that came from outside (a scene file) to what
// StoreSettingValue would store, so no count, NaN or infinity reaches the engines; a
// colour channel that is not finite takes the row's default. A record in range stays
// byte for byte. previewGridScale and the reserved words have no row and stay as they are.
void ClampSettingsToTable(RenderSettings* s);

// Called after SetSettingByName stored a value, so the host side can refresh the open
// settings pages. The engine library never reaches the user interface itself.
using SettingsRefreshHook = void (*)();
void SetSettingsRefreshHook(SettingsRefreshHook hook);
