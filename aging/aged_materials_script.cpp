/*
 * Holds the host-script source that builds aged materials, handed to the host's script engine as
 * one wide string. whAgeMaterials is the entry point: it takes a node, the grime channel and the
 * material ids its mesh uses, and replaces the node's material with a Multimaterial. whAgeWrapPhys
 * copies each physical sub-material and nests three Mix maps: grime or rust inside salt inside
 * moss, so moss paints over salt and salt over grime. whAgeDefault makes a physical material for
 * an id when the node has none to copy. whAgeExtra builds the materials for the four extra ids 201
 * to 204. Any sub-material that is not physical passes through whAgeWrapPhys unchanged.
 */
#include "aging/aged_materials_script.h"

namespace {

// Vertex colours of the grime channel (ch), moss (2) and salt (3) mask the mixes;
// ids are the 1-based numbers the host shows. Metal ids rust instead of greying;
// glass ids also get a dust film that makes them matt.
constexpr const wchar_t* kScript = LR"whs(-- OstluneWildhold aged materials

fn whAgeIsMetal id =
(
  (findItem #(7, 11, 21, 22, 24, 27, 31) id) > 0
)

fn whAgeWrapPhys m ch id:0 =
(
  if classOf m != PhysicalMaterial then m else
  (
    local metal = whAgeIsMetal id
    local glass = (findItem #(13, 14, 32, 201, 202) id) > 0
    local o = copy m
    o.name = m.name + " (aged)"
    local vR = Vertex_Color map:ch
    local vG = Vertex_Color map:2
    local vB = Vertex_Color map:3
    local g = Mix name:(if metal then "Wildhold rust" else "Wildhold grime")
    g.color1 = m.base_color
    if m.base_color_map != undefined do g.map1 = m.base_color_map
    g.color2 = if metal then (color 112 52 22) else (color 52 46 38)
    g.mask = vR
    if glass do
    (
      local r = Mix name:"Wildhold dusty glass"
      r.color1 = white * (if m.roughness_inv then 1.0 - m.roughness else m.roughness)
      if m.roughness_map != undefined do r.map1 = m.roughness_map
      r.color2 = color 150 150 150
      r.mask = vR
      o.roughness_map = r
      o.roughness_map_on = true
      g.color2 = color 96 92 82
    )
    local sa = Mix name:"Wildhold salt"
    sa.map1 = g
    sa.color2 = color 206 202 190
    sa.mask = vB
    local mo = Mix name:"Wildhold moss"
    mo.map1 = sa
    mo.color2 = color 46 66 22
    mo.mask = vG
    o.base_color_map = mo
    o.base_color_map_on = true
    o
  )
)

fn whAgeDefault id =
(
  local glass = (findItem #(13, 14, 32) id) > 0
  local c = case of
  (
    (glass): color 28 36 44
    ((findItem #(1, 8, 12, 71) id) > 0): color 60 60 60
    ((findItem #(2, 9, 72, 40) id) > 0): color 118 115 110
    ((findItem #(5, 16, 61) id) > 0): color 96 92 88
    (id >= 31 and id <= 38): color 120 30 26
    ((findItem #(39, 69) id) > 0): color 70 92 40
    (id == 41): color 30 40 38
    ((findItem #(42, 26, 25) id) > 0): color 128 126 120
    (id == 44): color 176 166 146
    (id == 62): color 200 198 192
    (id >= 63 and id <= 68): color 90 70 110
    (id == 70): color 180 160 120
    (id >= 73 and id <= 200): color 98 92 80
    (id >= 45 and id <= 60): color (150 + 4 * (mod id 5)) (140 + 3 * (mod id 7)) (125 + 2 * (mod id 3))
    (whAgeIsMetal id): color 110 112 115
    default: color 158 148 133
  )
  local m = PhysicalMaterial name:("Wildhold id " + (id as string)) base_color:c roughness:0.8
  if glass do
  (
    m.roughness = 0.05
    m.reflectivity = 1.0
  )
  m
)

fn whAgeExtra id glassSrc ch =
(
  local m
  if id == 201 or id == 202 then
  (
    m = if classOf glassSrc == PhysicalMaterial then copy glassSrc else whAgeDefault 13
    if id == 201 then
    (
      m.name = "Wildhold cracked glass"
      m.roughness = 0.45
      m.base_color = color 70 76 80
    )
    else
    (
      m.name = "Wildhold shard glass"
      m.roughness = 0.2
    )
  )
  else if id == 203 then
  (
    m = PhysicalMaterial name:"Wildhold boards" base_color:(color 92 70 48) roughness:0.85
    m.base_color_map = Noise size:(0.4 * (units.decodeValue "1m")) color1:(color 70 52 34) color2:(color 122 98 70)
  )
  else
  (
    m = PhysicalMaterial name:"Wildhold rubble" base_color:(color 128 124 116) roughness:0.95
    m.base_color_map = Noise size:(0.25 * (units.decodeValue "1m")) color1:(color 96 92 86) color2:(color 150 146 138)
  )
  whAgeWrapPhys m ch id:id
)

fn whAgeMaterials n ch ids =
(
  local extra = #(201, 202, 203, 204)
  local src = n.material
  local result
  if classOf src == Multimaterial then
  (
    result = copy src
    result.name = src.name + " (aged)"
    for i = 1 to result.materialList.count do
      result.materialList[i] = whAgeWrapPhys result.materialList[i] ch id:result.materialIDList[i]
    local glassSrc = undefined
    for i = 1 to src.materialList.count where src.materialIDList[i] == 13 do glassSrc = src.materialList[i]
    for e in extra do
    (
      local slot = findItem result.materialIDList e
      if slot == 0 do
      (
        result.numsubs = result.numsubs + 1
        slot = result.numsubs
        result.materialIDList[slot] = e
      )
      result.materialList[slot] = whAgeExtra e glassSrc ch
    )
  )
  else
  (
    local top = 204
    for i in ids where i > top do top = i
    result = Multimaterial numsubs:top
    result.name = if src == undefined then "OstluneWildhold aged city" else src.name + " (aged)"
    local phys = classOf src == PhysicalMaterial
    local neutral = whAgeWrapPhys (if phys then src else whAgeDefault 4) ch id:4
    for i = 1 to top do result.materialList[i] = neutral
    for i in ids where i >= 1 and i <= top and (findItem extra i) == 0 do
      result.materialList[i] = if phys then neutral else whAgeWrapPhys (whAgeDefault i) ch id:i
    for e in extra do result.materialList[e] = whAgeExtra e undefined ch
    local odd = 0
    for i = 1 to top where result.materialIDList[i] != i do odd += 1
    if odd > 0 do format "OstluneWildhold: % slot(s) do not carry their own id\n" odd
  )
  n.material = result
  result
)
)whs";

}  // namespace

// Returns the static script text, which lasts for the whole process, so callers may keep the
// pointer. A node without a Multimaterial gets one sized to the larger of 204 and its highest id.
// With ids #(1, 5, 300) it has 300 slots, each first set to one shared wrapped neutral material
// (its own physical material, or id 4's default). Slots 1 and 5 then get their own wrapped
// defaults unless the source was physical, and slots 201 to 204 get their extras. In a
// Multimaterial, an extra id not yet listed becomes a new slot, and glass extras copy the last
// sub-material with id 13.
const wchar_t* AgedMaterialsScript() { return kScript; }
