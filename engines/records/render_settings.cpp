/*
 * Holds the process-wide settings record and the refresh hook, and implements default
 * initialisation, quality presets and setting one value by script name. SetSettingByName finds the
 * first table row whose name matches ignoring case, stores into the global record through
 * StoreSettingValue and, only when that succeeds, calls the hook.
 */
#include "engines/records/render_settings.h"

#include <atomic>
#include <cstring>
#include <cwctype>

namespace {

// Constant-initialised, so the record holds its defaults even when it is read during other static
// initialisation.
constinit RenderSettings gRenderSettings{};
// Atomic so that storing and loading the hook pointer from different threads does not race.
constinit std::atomic<SettingsRefreshHook> gRefreshHook{nullptr};

bool NamesEqualIgnoringCase(const wchar_t* a, const wchar_t* b) {
    // Compares up to and including the terminator: "ab" against "abc" fails at '\0' against 'c'.
    for (;; ++a, ++b) {
        if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
        if (*a == L'\0') return true;
    }
}

// Linear scan; if two rows share a name, the first one wins.
const SettingDesc* FindSetting(const wchar_t* name) {
    for (const SettingDesc& row : kSettingTable) {
        if (SettingNameMatches(row, name)) return &row;
    }
    return nullptr;
}

struct QualityPreset {
    int32_t aa;
    float stepQuality;
    float pixelStep;
    int32_t maxSteps;
    int32_t gridMillions;
    int32_t farMillions;
    float gridQuality;
    int32_t giQuality;
};

// Indexed 0 to 3; the Production row equals the RenderSettings defaults field for field.
constexpr QualityPreset kPresets[4] = {
    {1, 0.6f, 2.0f, 300, 12, 6, 0.6f, 0},       // Draft
    {2, 0.8f, 1.5f, 500, 24, 10, 0.8f, 0},      // Preview
    {4, 1.0f, 1.0f, 700, 64, 64, 1.0f, 1},      // Production (the defaults)
    {16, 2.0f, 0.6f, 1600, 160, 128, 1.5f, 2},  // Ultra
};

}  // namespace

RenderSettings& GlobalRenderSettings() { return gRenderSettings; }

bool SettingNameMatches(const SettingDesc& row, const wchar_t* name) {
    return row.name != nullptr && row.name[0] != L'\0' && name != nullptr && NamesEqualIgnoringCase(row.name, name);
}

RenderSettings* InitRenderSettings(RenderSettings* s) {
    static constexpr RenderSettings kDefaults{};
    // The record has no padding, so copying it whole also sets previewGridScale and the reserved
    // words.
    std::memcpy(static_cast<void*>(s), &kDefaults, sizeof(RenderSettings));
    return s;
}

void ApplyQualityPreset(RenderSettings* s, int32_t preset) {
    // Any value outside 0 to 2, negative ones included, picks Ultra: -1 and 7 both map to index 3.
    const QualityPreset& p = kPresets[(preset >= 0 && preset <= 2) ? preset : 3];
    s->aa = p.aa;
    s->stepQuality = p.stepQuality;
    s->pixelStep = p.pixelStep;
    s->maxSteps = p.maxSteps;
    s->gridMillions = p.gridMillions;
    s->farMillions = p.farMillions;
    s->gridQuality = p.gridQuality;
    s->giQuality = p.giQuality;
}

bool SetSettingByName(const wchar_t* name, const float* values, int count) {
    if (name == nullptr || values == nullptr || count < 1) return false;
    const SettingDesc* row = FindSetting(name);
    if (row == nullptr || !StoreSettingValue(&gRenderSettings, *row, values, count)) return false;
    // Loaded once into a local, so the hook is called at most once, and only if one is set.
    if (SettingsRefreshHook hook = gRefreshHook.load()) hook();
    return true;
}

void SetSettingsRefreshHook(SettingsRefreshHook hook) { gRefreshHook.store(hook); }
