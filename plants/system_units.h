// The scene's system unit as the plug-in's engines need it.
#pragma once

// Scene units per metre from the system unit scale; a scale that is not a finite
// number above 0 (or whose inverse is not) reads as metres.
float SystemUnitsPerMetre();
