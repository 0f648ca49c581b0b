// The run-time bridges to the sibling cloud and tornado products: their plug-in
// files are found among the modules loaded into the host process, never loaded or
// freed here, and asked once for their function tables.
#pragma once

#include "renderer/bridges/bridge_records.h"
#include "renderer/bridges/sibling_class_ids.h"

// Module names and their exports.
inline constexpr const wchar_t* kCloudProductModule = L"OstluneCloud.dlo";
inline constexpr const wchar_t* kTornadoProductModule = L"OstluneTornado.dlo";
inline constexpr const char* kCloudBridgeExport = "OLK_GetBridge";
inline constexpr const char* kTornadoBridgeExport = "OLW_GetBridge";

// The product's table, or null. When the module is not loaded the host is asked,
// once per process, to complete a deferred load of the product; a table below
// version 1 is not kept, so a later call asks the module again. An accepted table
// stays for the life of the process. Host thread only.
CloudBridgeTable* GetCloudBridge();
TornadoBridgeTable* GetTornadoBridge();

// The points the cloud product shows in the viewports; 0 without its bridge or
// without the function.
int64_t CloudViewportPointCount();
