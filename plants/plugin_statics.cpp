// The deliverable's static objects, defined in one place so that they are
// built in this order at load and destroyed in reverse at unload: the class
// descriptor first, then the accessor and the block descriptor that names it,
// then the paint mode, then the script functions.
#include "plants/aging_script_functions.h"
#include "plants/paint/paint_mode.h"
#include "plants/wildhold_accessor.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_params.h"

WildholdClassDesc WildholdObjClassDesc;
WildholdAccessorClass WildholdAccessor;
WildholdParamsDesc OstluneWildholdParams(&WildholdObjClassDesc, &WildholdAccessor);
WildholdPaintMode ThePaintMode;
Primitive WildholdAgingInfoFn(L"wildholdAgingInfo", WildholdAgingInfo);
Primitive WildholdAgeMaterialsFn(L"wildholdAgeMaterials", WildholdAgeMaterials);
Primitive WildholdAgeTargetsFn(L"wildholdAgeTargets", WildholdAgeTargets);
