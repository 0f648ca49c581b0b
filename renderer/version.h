// The renderer deliverable's names and version texts.
#pragma once

// FileVersion and ProductVersion of the deliverable; also shown by the About rollout,
// the playback window's title and the version script function.
inline constexpr const wchar_t* kRendererVersion = L"0.2.0";
inline constexpr const wchar_t* kRendererFileDescription = L"OstluneWildhold Render - GPU renderer for 3ds Max";
inline constexpr const wchar_t* kRendererProductName = L"OstluneWildhold Render";
inline constexpr const wchar_t* kRendererLibDescription = L"OstluneWildhold Render - GPU renderer by OstluneWorks";

// The build date the About rollout shows.
inline constexpr int kRendererBuildYear = 2026;
inline constexpr int kRendererBuildMonth = 10;
inline constexpr int kRendererBuildDay = 7;

// The maker, as the vendor information and the About rollout name it.
inline constexpr const wchar_t* kMakerVendorInformation = L"OstluneWorks, ostluneworks.com";
inline constexpr const wchar_t* kMakerWebsite = L"https://ostluneworks.com";
inline constexpr const wchar_t* kMakerSupportAddress = L"support@ostluneworks.com";
// The About rollout's contact and notice lines.
inline constexpr const wchar_t* kMakerContactLine = L"OstluneWorks - ostluneworks.com - support@ostluneworks.com";
inline constexpr const wchar_t* kMakerNoticeLine = L"(c) 2026 OstluneWorks. All rights reserved.";
