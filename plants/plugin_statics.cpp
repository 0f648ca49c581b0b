// The deliverable's static objects, defined in one place so that they are
// built in this order at load and destroyed in reverse at unload: the class
// descriptor first, then the accessor and the block descriptor that names it,
// then the paint mode, then the script functions.
#include "plants/paint/paint_mode.h"
#include "plants/wildhold_accessor.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_params.h"
#include "plants/wildhold_script.h"

WildholdClassDesc WildholdObjClassDesc;
WildholdAccessorClass WildholdAccessor;
WildholdParamsDesc OstluneWildholdParams(&WildholdObjClassDesc, &WildholdAccessor);
WildholdPaintMode ThePaintMode;
Primitive WildholdBrushesFn(L"wildholdBrushes", WildholdBrushes);
Primitive WildholdPaintStrokeFn(L"wildholdPaintStroke", WildholdPaintStroke);
Primitive WildholdVersionFn(L"wildholdVersion", WildholdVersion);
Primitive WildholdEraseFn(L"wildholdErase", WildholdErase);
Primitive WildholdCountFn(L"wildholdCount", WildholdCount);
Primitive WildholdBrushSetFn(L"wildholdBrushSet", WildholdBrushSet);
Primitive WildholdAutoGrowFn(L"wildholdAutoGrow", WildholdAutoGrow);
Primitive WildholdInfoFn(L"wildholdInfo", WildholdInfo);
Primitive WildholdAgingInfoFn(L"wildholdAgingInfo", WildholdAgingInfo);
Primitive WildholdAgeMaterialsFn(L"wildholdAgeMaterials", WildholdAgeMaterials);
Primitive WildholdAgeTargetsFn(L"wildholdAgeTargets", WildholdAgeTargets);
