// The renderer deliverable's names and version texts.
#pragma once

// FileVersion and ProductVersion of the deliverable; also shown by the About rollout,
// the playback window's title and the version script function.
inline constexpr const wchar_t* kRendererVersion = L"0.2.0";
inline constexpr const wchar_t* kRendererFileDescription = L"OstluneWildhold Render - GPU renderer for 3ds Max";
inline constexpr const wchar_t* kRendererProductName = L"OstluneWildhold Render";
inline constexpr const wchar_t* kRendererLibDescription = L"OstluneWildhold Render - GPU renderer by OstluneWorks";
