// The aged-materials script: host script text that defines whAgeIsMetal,
// whAgeWrapPhys, whAgeDefault, whAgeExtra and whAgeMaterials, which wrap a node's
// physical materials with grime or rust, salt and moss mixes driven by the aging
// modifier's map channels and add the materials of the ids it gives new faces.
#pragma once

const wchar_t* AgedMaterialsScript();
