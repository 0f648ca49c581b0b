// The constant description table of the render settings, the drop-down item lists, and
// how a value is stored by its row.
#include "engines/records/render_settings.h"

#include "common/vec_math.h"

#include <cmath>
#include <cstring>

// Rows in rollout order; texts whose names begin with "st" are the live statistics lines.
const SettingDesc kSettingTable[kSettingTableRows] = {
    {0, 7100, kSettingChoice, 0, offsetof(RenderSettings, background), 0, 0.0f, 2.0f, 1.0f, L"background"},
    {0, 7104, kSettingChoice, 0, offsetof(RenderSettings, unitMode), 0, 0.0f, 1.0f, 1.0f, L"unitMode"},
    {0, 7108, kSettingChoice, 0, offsetof(RenderSettings, outputSpace), 0, 0.0f, 1.0f, 1.0f, L"outputSpace"},
    {0, 7112, kSettingFloat, 0, offsetof(RenderSettings, exposure), 0, 0.01f, 64.0f, 0.05f, L"exposure"},
    {0, 7116, kSettingBool, 0, offsetof(RenderSettings, camExposure), 0, 0.0f, 1.0f, 1.0f, L"camExposure"},
    {0, 7120, kSettingChoice, 0, offsetof(RenderSettings, toneMap), 0, 0.0f, 3.0f, 1.0f, L"toneMap"},
    {0, 7124, kSettingFloat, 0, offsetof(RenderSettings, gamma), 0, 1.0f, 3.0f, 0.05f, L"gamma"},
    {0, 7128, kSettingFloat, 0, offsetof(RenderSettings, contrast), 0, 0.2f, 3.0f, 0.02f, L"contrast"},
    {0, 7132, kSettingFloat, 0, offsetof(RenderSettings, saturation), 0, 0.0f, 3.0f, 0.02f, L"saturation"},
    {0, 7140, kSettingFloat, 0, offsetof(RenderSettings, depthMin), 0, 0.0f, 10000000.0f, 100.0f, L"depthMin"},
    {0, 7144, kSettingFloat, 0, offsetof(RenderSettings, depthRange), 0, 1.0f, 10000000.0f, 1000.0f, L"depthRange"},
    {0, 7148, kSettingFloat, 0, offsetof(RenderSettings, velRange), 0, 0.1f, 1024.0f, 1.0f, L"velRange"},
    {0, 7152, kSettingFloat, 0, offsetof(RenderSettings, odRange), 0, 0.1f, 1000.0f, 0.5f, L"odRange"},
    {1, 7250, kSettingPresets, 0, 0, 0, 0.0f, 3.0f, 0.0f, nullptr},
    {1, 7254, kSettingChoice, 0, offsetof(RenderSettings, engine), 0, 0.0f, 2.0f, 1.0f, L"engine"},
    {1, 7258, kSettingText, 0, 0, 0, 0.0f, 0.0f, 0.0f, L"gpuinfo"},
    {1, 7262, kSettingText, 0, 0, 0, 0.0f, 0.0f, 0.0f, L"st_gpu"},
    {1, 7266, kSettingText, 0, 0, 0, 0.0f, 0.0f, 0.0f, L"st_vram"},
    {1, 7270, kSettingText, 0, 0, 0, 0.0f, 0.0f, 0.0f, L"st_cpu"},
    {1, 7274, kSettingText, 0, 0, 0, 0.0f, 0.0f, 0.0f, L"st_points"},
    {1, 7278, kSettingText, 0, 0, 0, 0.0f, 0.0f, 0.0f, L"st_grid"},
    {1, 7282, kSettingText, 0, 0, 0, 0.0f, 0.0f, 0.0f, L"st_last"},
    {1, 7286, kSettingInt, 0, offsetof(RenderSettings, aa), 0, 1.0f, 4096.0f, 1.0f, L"aa"},
    {1, 7290, kSettingBool, 0, offsetof(RenderSettings, progressiveFB), 0, 0.0f, 1.0f, 1.0f, L"progressiveFB"},
    {1, 7294, kSettingFloat, 0, offsetof(RenderSettings, stepQuality), 0, 0.1f, 16.0f, 0.05f, L"stepQuality"},
    {1, 7298, kSettingFloat, 0, offsetof(RenderSettings, pixelStep), 0, 0.1f, 16.0f, 0.05f, L"pixelStep"},
    {1, 7302, kSettingInt, 0, offsetof(RenderSettings, maxSteps), 0, 32.0f, 20000.0f, 10.0f, L"maxSteps"},
    {1, 7306, kSettingBool, 0, offsetof(RenderSettings, emptySkip), 0, 0.0f, 1.0f, 1.0f, L"emptySkip"},
    {1, 7310, kSettingInt, 0, offsetof(RenderSettings, lightSteps), 0, 0.0f, 12.0f, 1.0f, L"lightSteps"},
    {1, 7314, kSettingFloat, 0, offsetof(RenderSettings, lightReach), 0, 0.1f, 8.0f, 0.05f, L"lightReach"},
    {1, 7318, kSettingInt, 0, offsetof(RenderSettings, gridMillions), 0, 1.0f, 1024.0f, 1.0f, L"gridMillions"},
    {1, 7322, kSettingInt, 0, offsetof(RenderSettings, farMillions), 0, 1.0f, 512.0f, 1.0f, L"farMillions"},
    {1, 7326, kSettingFloat, 0, offsetof(RenderSettings, nearRange), 0, 500.0f, 1000000.0f, 500.0f, L"nearRange"},
    {1, 7330, kSettingFloat, 0, offsetof(RenderSettings, gridQuality), 0, 0.1f, 8.0f, 0.05f, L"gridQuality"},
    {1, 7334, kSettingFloat, 0, offsetof(RenderSettings, densityMul), 0, 0.0f, 20.0f, 0.02f, L"densityMul"},
    {2, 7400, kSettingBool, 0, offsetof(RenderSettings, useSceneSun), 0, 0.0f, 1.0f, 1.0f, L"useSceneSun"},
    {2, 7404, kSettingFloat, 0, offsetof(RenderSettings, sunAzimuth), 0, -360.0f, 360.0f, 1.0f, L"sunAzimuth"},
    {2, 7408, kSettingFloat, 0, offsetof(RenderSettings, sunElevation), 0, -10.0f, 90.0f, 0.5f, L"sunElevation"},
    {2, 7412, kSettingFloat, 0, offsetof(RenderSettings, sunIntensity), 0, 0.0f, 50.0f, 0.05f, L"sunIntensity"},
    {2, 7416, kSettingFloat, 0, offsetof(RenderSettings, sunWarmth), 0, -1.0f, 1.0f, 0.05f, L"sunWarmth"},
    {2, 7420, kSettingColour, 0, offsetof(RenderSettings, sunTint), 0, 0.0f, 1.0f, 0.0f, L"sunTint"},
    {2, 7424, kSettingFloat, 0, offsetof(RenderSettings, silverLining), 0, 0.0f, 8.0f, 0.05f, L"silverLining"},
    {2, 7428, kSettingFloat, 0, offsetof(RenderSettings, powder), 0, 0.0f, 1.0f, 0.05f, L"powder"},
    {2, 7432, kSettingFloat, 0, offsetof(RenderSettings, shadowDensity), 0, 0.0f, 8.0f, 0.05f, L"shadowDensity"},
    {2, 7436, kSettingFloat, 0, offsetof(RenderSettings, msBoost), 0, 0.0f, 8.0f, 0.05f, L"msBoost"},
    {2, 7440, kSettingBool, 0, offsetof(RenderSettings, gi), 0, 0.0f, 1.0f, 1.0f, L"gi"},
    {2, 7444, kSettingFloat, 0, offsetof(RenderSettings, giStrength), 0, 0.0f, 8.0f, 0.05f, L"giStrength"},
    {2, 7448, kSettingFloat, 0, offsetof(RenderSettings, groundBounce), 0, 0.0f, 8.0f, 0.05f, L"groundBounce"},
    {2, 7452, kSettingChoice, 0, offsetof(RenderSettings, giQuality), 0, 0.0f, 2.0f, 1.0f, L"giQuality"},
    {2, 7456, kSettingFloat, 0, offsetof(RenderSettings, ambientFloor), 0, 0.0f, 1.0f, 0.01f, L"ambientFloor"},
    {3, 7550, kSettingBool, 0, offsetof(RenderSettings, skyAuto), 0, 0.0f, 1.0f, 1.0f, L"skyAuto"},
    {3, 7554, kSettingColour, 0, offsetof(RenderSettings, zenith), 0, 0.0f, 1.0f, 0.0f, L"zenith"},
    {3, 7558, kSettingColour, 0, offsetof(RenderSettings, horizon), 0, 0.0f, 1.0f, 0.0f, L"horizon"},
    {3, 7562, kSettingColour, 0, offsetof(RenderSettings, ground), 0, 0.0f, 1.0f, 0.0f, L"ground"},
    {3, 7566, kSettingFloat, 0, offsetof(RenderSettings, sunGlow), 0, 0.0f, 8.0f, 0.05f, L"sunGlow"},
    {3, 7570, kSettingFloat, 0, offsetof(RenderSettings, sunDisc), 0, 0.0f, 20.0f, 0.1f, L"sunDisc"},
    {3, 7574, kSettingFloat, 0, offsetof(RenderSettings, hazeDistance), 0, 0.0f, 100000000.0f, 1000.0f, L"hazeDistance"},
    {3, 7578, kSettingFloat, 0, offsetof(RenderSettings, hazeAmount), 0, 0.0f, 1.0f, 0.02f, L"hazeAmount"},
    {3, 7582, kSettingBool, 0, offsetof(RenderSettings, ltOn), 0, 0.0f, 1.0f, 1.0f, L"ltOn"},
    {3, 7586, kSettingChoice, 0, offsetof(RenderSettings, ltMode), 0, 0.0f, 1.0f, 1.0f, L"ltMode"},
    {3, 7590, kSettingInt, 0, offsetof(RenderSettings, ltPerFrame), 0, 1.0f, 12.0f, 1.0f, L"ltPerFrame"},
    {3, 7594, kSettingFloat, 0, offsetof(RenderSettings, ltPerMinute), 0, 0.1f, 600.0f, 0.5f, L"ltPerMinute"},
    {3, 7598, kSettingFloat, 0, offsetof(RenderSettings, ltIntensity), 0, 0.0f, 50.0f, 0.05f, L"ltIntensity"},
    {3, 7602, kSettingColour, 0, offsetof(RenderSettings, ltColor), 0, 0.0f, 1.0f, 0.0f, L"ltColor"},
    {3, 7606, kSettingFloat, 0, offsetof(RenderSettings, ltBranches), 0, 0.0f, 1.0f, 0.02f, L"ltBranches"},
    {3, 7610, kSettingFloat, 0, offsetof(RenderSettings, ltGroundRatio), 0, 0.0f, 1.0f, 0.02f, L"ltGroundRatio"},
    {3, 7614, kSettingFloat, 0, offsetof(RenderSettings, ltGlow), 0, 0.05f, 20.0f, 0.05f, L"ltGlow"},
    {3, 7618, kSettingFloat, 0, offsetof(RenderSettings, ltGroundZ), 0, -100000.0f, 100000.0f, 10.0f, L"ltGroundZ"},
    {3, 7622, kSettingInt, 0, offsetof(RenderSettings, ltSeed), 0, 0.0f, 99999.0f, 1.0f, L"ltSeed"},
    {3, 7626, kSettingBool, 0, offsetof(RenderSettings, ltObjects), 0, 0.0f, 1.0f, 1.0f, L"ltObjects"},
    {3, 7630, kSettingFloat, 0, offsetof(RenderSettings, ltMinHeight), 0, 1.0f, 10000.0f, 5.0f, L"ltMinHeight"},
    {3, 7634, kSettingFloat, 0, offsetof(RenderSettings, ltSlowMo), 0, 1.0f, 100000.0f, 10.0f, L"ltSlowMo"},
    {3, 7638, kSettingFloat, 0, offsetof(RenderSettings, ltThickness), 0, 0.05f, 20.0f, 0.05f, L"ltThickness"},
    {3, 7642, kSettingFloat, 0, offsetof(RenderSettings, ltJagged), 0, 0.0f, 5.0f, 0.05f, L"ltJagged"},
    {3, 7646, kSettingInt, 0, offsetof(RenderSettings, ltStrokes), 0, 0.0f, 12.0f, 1.0f, L"ltStrokes"},
    {3, 7650, kSettingFloat, 0, offsetof(RenderSettings, ltStrokeFade), 0, 2.0f, 2000.0f, 1.0f, L"ltStrokeFade"},
    {3, 7654, kSettingFloat, 0, offsetof(RenderSettings, ltAfterglow), 0, 0.0f, 20.0f, 0.05f, L"ltAfterglow"},
    {3, 7658, kSettingFloat, 0, offsetof(RenderSettings, ltCloudLight), 0, 0.0f, 20.0f, 0.05f, L"ltCloudLight"},
    {3, 7662, kSettingFloat, 0, offsetof(RenderSettings, ltHalo), 0, 0.0f, 20.0f, 0.05f, L"ltHalo"},
    {4, 7700, kSettingBool, 0, offsetof(RenderSettings, meshOn), 0, 0.0f, 1.0f, 1.0f, L"meshOn"},
    {4, 7704, kSettingBool, 0, offsetof(RenderSettings, cloudShadows), 0, 0.0f, 1.0f, 1.0f, L"cloudShadows"},
    {4, 7708, kSettingFloat, 0, offsetof(RenderSettings, aoDist), 0, 0.0f, 100000.0f, 1.0f, L"aoDist"},
    {4, 7712, kSettingFloat, 0, offsetof(RenderSettings, aoAmount), 0, 0.0f, 1.0f, 0.02f, L"aoAmount"},
    {4, 7716, kSettingBool, 0, offsetof(RenderSettings, meshRefl), 0, 0.0f, 1.0f, 1.0f, L"meshRefl"},
    {4, 7720, kSettingBool, 0, offsetof(RenderSettings, meshLights), 0, 0.0f, 1.0f, 1.0f, L"meshLights"},
    {4, 7724, kSettingFloat, 0, offsetof(RenderSettings, emitMul), 0, 0.0f, 100.0f, 0.1f, L"emitMul"},
    {4, 7728, kSettingBool, 0, offsetof(RenderSettings, denoise), 0, 0.0f, 1.0f, 1.0f, L"denoise"},
    {4, 7736, kSettingBool, 0, offsetof(RenderSettings, envUse), 0, 0.0f, 1.0f, 1.0f, L"envUse"},
    {4, 7740, kSettingFloat, 0, offsetof(RenderSettings, envMul), 0, 0.0f, 100.0f, 0.05f, L"envMul"},
    {4, 7744, kSettingFloat, 0, offsetof(RenderSettings, envRot), 0, -360.0f, 360.0f, 1.0f, L"envRot"},
    {4, 7748, kSettingBool, 0, offsetof(RenderSettings, envBg), 0, 0.0f, 1.0f, 1.0f, L"envBg"},
    {4, 7752, kSettingChoice, 0, offsetof(RenderSettings, envSun), 0, 0.0f, 2.0f, 1.0f, L"envSun"},
    {5, 7850, kSettingBool, 0, offsetof(RenderSettings, snowOn), 0, 0.0f, 1.0f, 1.0f, L"snowOn"},
    {5, 7854, kSettingFloat, 0, offsetof(RenderSettings, snowAmount), 0, 0.0f, 1.0f, 0.02f, L"snowAmount"},
    {5, 7858, kSettingFloat, 0, offsetof(RenderSettings, snowMaxSlope), 0, 0.0f, 90.0f, 1.0f, L"snowMaxSlope"},
    {5, 7862, kSettingFloat, 0, offsetof(RenderSettings, snowSoft), 0, 0.0f, 45.0f, 1.0f, L"snowSoft"},
    {5, 7866, kSettingFloat, 0, offsetof(RenderSettings, snowPatch), 0, 0.0f, 1.0f, 0.02f, L"snowPatch"},
    {5, 7870, kSettingFloat, 0, offsetof(RenderSettings, snowSize), 0, 0.05f, 1000.0f, 0.5f, L"snowSize"},
    {5, 7874, kSettingColour, 0, offsetof(RenderSettings, snowColor), 0, 0.0f, 1.0f, 0.0f, L"snowColor"},
    {5, 7878, kSettingFloat, 0, offsetof(RenderSettings, snowRough), 0, 0.0f, 1.0f, 0.02f, L"snowRough"},
    {5, 7882, kSettingFloat, 0, offsetof(RenderSettings, snowSparkle), 0, 0.0f, 1.0f, 0.02f, L"snowSparkle"},
    {5, 7886, kSettingBool, 0, offsetof(RenderSettings, snowShelter), 0, 0.0f, 1.0f, 1.0f, L"snowShelter"},
    {5, 7890, kSettingFloat, 0, offsetof(RenderSettings, snowShelterDist), 0, 0.1f, 10000.0f, 1.0f, L"snowShelterDist"},
    {5, 7894, kSettingFloat, 0, offsetof(RenderSettings, snowLine), 0, -100000.0f, 100000.0f, 10.0f, L"snowLine"},
    {5, 7898, kSettingFloat, 0, offsetof(RenderSettings, snowLineFade), 0, 0.0f, 10000.0f, 5.0f, L"snowLineFade"},
    {5, 7902, kSettingBool, 0, offsetof(RenderSettings, wetOn), 0, 0.0f, 1.0f, 1.0f, L"wetOn"},
    {5, 7906, kSettingFloat, 0, offsetof(RenderSettings, wetAmount), 0, 0.0f, 1.0f, 0.02f, L"wetAmount"},
    {5, 7910, kSettingFloat, 0, offsetof(RenderSettings, puddles), 0, 0.0f, 1.0f, 0.02f, L"puddles"},
    {5, 7914, kSettingFloat, 0, offsetof(RenderSettings, puddleSize), 0, 0.05f, 1000.0f, 0.5f, L"puddleSize"},
    {6, 8000, kSettingFloat, 0, offsetof(RenderSettings, previewScale), 0, 0.1f, 1.0f, 0.05f, L"previewScale"},
    {6, 8004, kSettingInt, 0, offsetof(RenderSettings, previewAA), 0, 1.0f, 64.0f, 1.0f, L"previewAA"},
    {6, 8008, kSettingInt, 0, offsetof(RenderSettings, previewMillions), 0, 1.0f, 256.0f, 1.0f, L"previewMillions"},
    {6, 8012, kSettingBool, 0, offsetof(RenderSettings, progressive), 0, 0.0f, 1.0f, 1.0f, L"progressive"},
    {6, 8016, kSettingInt, 0, offsetof(RenderSettings, previewMaxSamples), 0, 1.0f, 4096.0f, 1.0f, L"previewMaxSamples"},
    {6, 8020, kSettingInt, 0, offsetof(RenderSettings, bakeEvery), 0, 1.0f, 30.0f, 1.0f, L"bakeEvery"},
    {6, 8024, kSettingBool, 0, offsetof(RenderSettings, showStats), 0, 0.0f, 1.0f, 1.0f, L"showStats"},
    {6, 8028, kSettingButton, 0, 0, 0, 0.0f, 0.0f, 0.0f, nullptr},
    {6, 8032, kSettingButton, 0, 0, 1, 0.0f, 0.0f, 0.0f, nullptr},
};

// Maps a settings row's id, the second column of kSettingTable, to its drop-down items separated
// by '|'. An item's position is the int the Choice row stores. For 7120 "Clamp" is 0 and "Soft
// (Hable)" is 3, which matches toneMap's range of 0 to 3. A row whose maximum is below its item
// count minus one could never store the last items, so edit a list and its row's maximum together.
const SettingChoiceList kSettingChoices[kSettingChoiceRows] = {
    {7100, L"Transparent (alpha)|Sky gradient|Max background colour"},
    {7104, L"1 unit = 1 metre (old scenes)|Max's system units (cm, mm...)"},
    {7108, L"Display (tone mapped)|Linear (compositing)"},
    {7120, L"Clamp|Filmic (ACES)|Reinhard|Soft (Hable)"},
    {7254, L"Auto (GPU, CPU fallback)|GPU (CUDA) only|CPU only"},
    {7452, L"Draft|Normal|High"},
    {7586, L"Storm over time (animated)|A strike in every frame"},
    {7752, L"Ostlune sun (as set)|From the map (aim + strength)|None - the map only"},
};

namespace {

// Points at the row's field as raw bytes, row.offset bytes into the settings. The row's kind must
// match the field's type at that offset: a float, an int32_t, or three floats for a colour. Rows
// whose offset is 0 because they hold no value still get a pointer here, but the default branches
// never read or write through it.
unsigned char* Field(RenderSettings* s, const SettingDesc& row) {
    return reinterpret_cast<unsigned char*>(s) + row.offset;
}

}  // namespace

// Writes values[0], or three values for a colour, into the row's field after rounding and limiting
// it as the kind requires. It returns true when the field was written and false when nothing was
// written. values must hold at least one float, because values[0] is read for every kind; a colour
// also reads values[1] and values[2] when count is 3 or more. ClampSettingsToTable sends every
// stored value back through here, so a rule changed here also changes what that pass does to
// existing settings.
bool StoreSettingValue(RenderSettings* s, const SettingDesc& row, const float* values, int count) {
    // Byte pointer plus memcpy below writes the field without forming a float or int pointer into
    // the struct.
    unsigned char* field = Field(s, row);
    const float v = values[0];
    switch (row.kind) {
        case kSettingFloat: {
            // Min and max come straight from the table row, e.g. exposure is limited to 0.01..64
            // and gamma to 1..3.
            const float stored = wh::ClampNanLow(v, row.minimum, row.maximum);
            std::memcpy(field, &stored, sizeof stored);
            return true;
        }
        // Choice rows share the integer path because a drop-down stores the position of its item
        // as an int32_t.
        case kSettingInt:
        case kSettingChoice: {
            // Round and clamp in float; only a value inside the row's range is converted.
            const float rounded = wh::ClampNanLow(std::floor(v + 0.5f), row.minimum, row.maximum);
            // The cast truncates, but rounded is already a whole number, so truncation does not
            // change it.
            const int32_t stored = static_cast<int32_t>(rounded);
            std::memcpy(field, &stored, sizeof stored);
            return true;
        }
        case kSettingBool: {
            // Any nonzero value is normalised to exactly 1, so 0.3 or -2 both store 1 and the
            // field holds only 0 or 1.
            const int32_t stored = (v != 0.0f) ? 1 : 0;  // NaN counts as set
            std::memcpy(field, &stored, sizeof stored);
            return true;
        }
        case kSettingColour: {
            // Colours are not clamped, but a NaN or infinity must never reach a saved file.
            const float rgb[3] = {v, count >= 3 ? values[1] : v, count >= 3 ? values[2] : v};
            // All three components are checked before anything is copied, so a rejected colour
            // leaves the whole field as it was rather than half written.
            for (float c : rgb) {
                if (!std::isfinite(c)) return false;
            }
            std::memcpy(field, rgb, sizeof rgb);
            return true;
        }
        // Presets, Text and Button rows reach this branch, as does any kind not listed above.
        default:
            return false;  // presets, buttons and status texts hold no value
    }
}

// Rereads every value-holding row from the settings and stores it back through StoreSettingValue,
// so stored values obey the same ranges and rounding that the table gives edits. Rows are visited
// in table order and each touches only its own field, so the order does not change the result.
void ClampSettingsToTable(RenderSettings* s) {
    // Default-constructed settings give the colour rows a replacement for any component that is
    // not finite; being static constexpr, they are built at compile time rather than on each call.
    static constexpr RenderSettings kDefaults{};
    for (const SettingDesc& row : kSettingTable) {
        const unsigned char* field = Field(s, row);
        switch (row.kind) {
            // A float is read back and stored again as it is, so only StoreSettingValue's limit to
            // the row's range can change it.
            case kSettingFloat: {
                float v;
                std::memcpy(&v, field, sizeof v);
                StoreSettingValue(s, row, &v, 1);
                break;
            }
            case kSettingInt:
            case kSettingChoice:
            // A bool field with any nonzero int, e.g. 5, comes back as exactly 1; an int or choice
            // is already whole, so only the range limit can change it.
            case kSettingBool: {
                // Every row's range lies within 2^24, where the float holds the int exactly.
                int32_t i;
                // The field is read as int32_t for bools too, matching the width StoreSettingValue
                // writes for them.
                std::memcpy(&i, field, sizeof i);
                const float v = static_cast<float>(i);
                StoreSettingValue(s, row, &v, 1);
                break;
            }
            case kSettingColour: {
                float rgb[3];
                float fallback[3];
                std::memcpy(rgb, field, sizeof rgb);
                // The default colour is read from the same offset in kDefaults that the field has
                // in s.
                std::memcpy(fallback, reinterpret_cast<const unsigned char*>(&kDefaults) + row.offset, sizeof fallback);
                for (int c = 0; c < 3; ++c) {
                    // Each bad component is replaced on its own, so {NaN, 0.2, 0.3} becomes {the
                    // default's first component, 0.2, 0.3}. The store below can then refuse the
                    // colour only if that default component is itself not finite.
                    if (!std::isfinite(rgb[c])) rgb[c] = fallback[c];
                }
                // Count 3 keeps the three components separate instead of spreading the first into
                // a grey.
                StoreSettingValue(s, row, rgb, 3);
                break;
            }
            // Rows without a value (presets, status texts, buttons) are left alone.
            default:
                break;
        }
    }
}
