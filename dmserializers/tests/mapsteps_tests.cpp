// Each map document step run on its own over a hand-written old graph, compared with the hand-written graph it
// must give.
#include "maptestfixture.h"

#include "../src/mapupdate.h"

namespace
{
// Runs the map update steps over small hand-written graphs and checks what they leave. The table
// holds one row per case, and one test reads each row's input, runs its step alone and compares a
// text dump of the result with a dump of the expected graph. The other tests cover what single
// steps cannot show: the shape of the step table, the whole chain run through the format updater,
// the step a given version starts from, and nodes that have no key element. Steps are numbered
// from 1 while their table is indexed from 0, so direct calls subtract one.
struct MapStepCase_t
{
	// Used only in the failure trace, together with the step number, so it should say which rule
	// the row holds to. Several steps have more than one row, and the number alone would not tell
	// them apart.
	const char* m_pName;
	// Counted from 1 and used twice: as the version the input is read with, and less one as the
	// index into the step table. A row for step 3 is read as version 3 and runs entry 2. Zero
	// would index before the table. No row uses step 1 or step 37; the latter has its own tests,
	// because its results are measured numbers rather than fixed graphs.
	int m_nStep;
	// The body of a keyvalues2 document with a single root element. It needs only what the step
	// looks at. In the welding row for step 3, the second and fourth positions lie 0.01 and 0.02
	// from the first, so they join it, the third becomes position 1, and the indices 0 1 2 3 turn
	// into 0 0 1 0.
	const char* m_pInput;
	// The whole graph after the step, not just the part that changes, so an element the step
	// should have left alone is checked too. Rows that expect no change repeat their input here,
	// as the one with a solid whose mesh is of another type does.
	const char* m_pExpected;
};

// Ids shared by the cases that refer to one element from two places.
#define ID_A "\"00000000-0000-0000-0000-00000000000a\""
// Macros rather than constants because the rows join them to raw strings as neighbouring literals,
// which works only with literal text. The escaped quotes belong to the value: a row closes its raw
// string, names the id and opens the next raw string, and the id arrives quoted as the format
// needs.
#define ID_B "\"00000000-0000-0000-0000-00000000000b\""

// Many rows pair the plain case with its edge. For step 17 the transition 300 becomes 44, which is
// 300 - 256. For step 28 the error 16 becomes its root 4, while -1 stays and gets no override
// switch. For step 32 the flags 16777473 are 16777216 + 256 + 1: the two high bits turn into keys
// and 1 remains. For step 15 a node id already present wins over the target's own, and a missing
// target gives -1. For step 22 the last type has no subtype entry and becomes a plain "resource".
const MapStepCase_t s_StepCases[] = {
	{"type MapClass becomes MapNode through element attributes and children only", 2,
		R"("DmElement" { "child" "MapClass" {
			"children" "element_array" [ "mapclass" { "name" "string" "a" } ]
			"other" "element_array" [ "MapClass" { "name" "string" "b" } ] } })",
		R"("DmElement" { "child" "MapNode" {
			"children" "element_array" [ "MapNode" { "name" "string" "a" } ]
			"other" "element_array" [ "MapClass" { "name" "string" "b" } ] } })"},
	{"bind positions closer than the threshold are welded and indices remapped", 3,
		R"("DmElement" { "mesh" "DmeMesh" { "baseStates" "element_array" [ "DmElement" { "name" "string" "Bind"
			"position$0" "vector3_array" [ "0 0 0", "0.01 0 0", "1 0 0", "0 0.02 0" ]
			"position$0Indices" "int_array" [ "0", "1", "2", "3" ] } ] } })",
		R"("DmElement" { "mesh" "DmeMesh" { "baseStates" "element_array" [ "DmElement" { "name" "string" "Bind"
			"position$0" "vector3_array" [ "0 0 0", "1 0 0" ]
			"position$0Indices" "int_array" [ "0", "0", "1", "0" ] } ] } })"},
	{"the first bind state without indices ends the search", 3,
		R"("DmElement" { "mesh" "DmeMesh" { "baseStates" "element_array" [
			"DmElement" { "name" "string" "bind" "position$0" "vector3_array" [ "0 0 0", "0 0 0" ] },
			"DmElement" { "name" "string" "bind" "position$0" "vector3_array" [ "0 0 0", "0 0 0" ]
				"position$0Indices" "int_array" [ "0", "1" ] } ] } })",
		R"("DmElement" { "mesh" "DmeMesh" { "baseStates" "element_array" [
			"DmElement" { "name" "string" "bind" "position$0" "vector3_array" [ "0 0 0", "0 0 0" ] },
			"DmElement" { "name" "string" "bind" "position$0" "vector3_array" [ "0 0 0", "0 0 0" ]
				"position$0Indices" "int_array" [ "0", "1" ] } ] } })"},
	{"a visibility node referred to only by the manager goes with its flag", 4,
		R"("DmElement" { "keep" "CMapEntity" { "id" "elementid" )" ID_A R"( }
			"vis" "CVisibilityMgr" { "nodes" "element_array" [ "element" )" ID_A R"(, "CMapEntity" { "name" "string" "lonely" } ]
			"hiddenFlags" "int_array" [ "1", "2" ] } })",
		R"("DmElement" { "keep" "CMapEntity" { "id" "elementid" )" ID_A R"( }
			"vis" "CVisibilityMgr" { "nodes" "element_array" [ "element" )" ID_A R"( ]
			"hiddenFlags" "int_array" [ "1" ] } })"},
	{"a hidden-flag list shorter than the node list loses only the entries it has", 4,
		R"("DmElement" { "vis" "CVisibilityMgr" { "nodes" "element_array" [ "CMapEntity" { }, "CMapEntity" { } ]
			"hiddenFlags" "int_array" [ "7" ] } })",
		R"("DmElement" { "vis" "CVisibilityMgr" { "nodes" "element_array" [ ] "hiddenFlags" "int_array" [ ] } })"},
	{"a solid with a mesh becomes a mesh node", 5,
		R"("DmElement" { "solid" "CMapSolid" { "mesh" "CDravikMesh" { "dmemesh" "DmeMesh" {
			"baseStates" "element_array" [ "DmElement" { "flipVCoordinates" "bool" "1" } ] } } } })",
		R"("DmElement" { "solid" "CMapMesh" { "dmemesh" "DmeMesh" {
			"baseStates" "element_array" [ "DmElement" { "flipVCoordinates" "bool" "0" } ] } } })"},
	{"a solid whose mesh is of another type stays", 5,
		R"("DmElement" { "solid" "CMapSolid" { "mesh" "DmeMesh" { "dmemesh" "DmeMesh" { } } } })",
		R"("DmElement" { "solid" "CMapSolid" { "mesh" "DmeMesh" { "dmemesh" "DmeMesh" { } } } })"},
	{"selection sets move from the world to the root selection set in order", 6,
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapSelectionSet" { "name" "string" "s1" }, "CMapEntity" { "name" "string" "e" },
			"CMapSelectionSet" { "name" "string" "s2" } ] } })",
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapEntity" { "name" "string" "e" } ] }
			"rootSelectionSet" "CMapSelectionSet" { "name" "string" "RootSelectionSet" "children" "element_array" [
			"CMapSelectionSet" { "name" "string" "s1" }, "CMapSelectionSet" { "name" "string" "s2" } ] } })"},
	{"blend parameters shift left; the semantic name compares with case", 7,
		R"("DmElement" {
			"a" "CDmePolygonMeshDataStream" { "semanticName" "string" "VertexPaintBlendParams" "data" "vector4_array" [ "1 2 3 4" ] }
			"b" "CDmePolygonMeshDataStream" { "semanticName" "string" "vertexpaintblendparams" "data" "vector4_array" [ "1 2 3 4" ] }
			"c" "CDmExtraVertexStream" { "m_pVertexData" "DmElement" { "VertexPaintBlendParams" "vector4_array" [ "5 6 7 8" ] } } })",
		R"("DmElement" {
			"a" "CDmePolygonMeshDataStream" { "semanticName" "string" "VertexPaintBlendParams" "data" "vector4_array" [ "2 3 4 0" ] }
			"b" "CDmePolygonMeshDataStream" { "semanticName" "string" "vertexpaintblendparams" "data" "vector4_array" [ "1 2 3 4" ] }
			"c" "CDmExtraVertexStream" { "m_pVertexData" "DmElement" { "VertexPaintBlendParams" "vector4_array" [ "6 7 8 0" ] } } })"},
	{"node ids are renamed and the name unnamed is cleared", 8,
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "name" "string" "unnamed" "id" "int" "5" "mapNodeName" "string" "x" },
			"CMapGroup" { "name" "string" "Unnamed" "id" "float" "2" },
			"EditGameClassProps" { "name" "string" "door_1" } ] })",
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "name" "string" "" "nodeID" "int" "5" },
			"CMapGroup" { "name" "string" "Unnamed" "id" "float" "2" },
			"EditGameClassProps" { "name" "string" "" "targetname" "string" "door_1" } ] })"},
	{"connections move to the node; prefab overrides become name and value lists", 9,
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "EditGameClassProps" { "connections" "element_array" [ "DmElement" { "name" "string" "c1" } ] } },
			"CMapPrefab" { "variableOverrideKeys" "string_array" [ "a", "", "b" ]
				"entity_properties" "EditGameClassProps" { "a" "string" "1" "targetname" "string" "pf" } } ] })",
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "EditGameClassProps" { }
				"connectionsData" "element_array" [ "DmElement" { "name" "string" "c1" } ] },
			"CMapPrefab" { "variableOverrideNames" "string_array" [ "a", "b" ] "variableOverrideValues" "string_array" [ "1", "" ]
				"targetName" "string" "pf" } ] })"},
	{"light class names and bounce scale", 10,
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "Light" "bouncescale" "string" "10 20 30 255" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_sun" "bouncescale" "string" "10 20 30" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "info" } } ] })",
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_omni" "bouncescale" "string" "1.000000" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_directional" "bouncescale" "string" "1.0" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "info" } } ] })"},
	{"sky material gets its new extension", 11,
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_sky" "skyname" "string" "sky/day.mat" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_sky" "skyname" "string" "sky/night" } } ] })",
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_sky" "skyname" "string" "sky/day.zmat" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_sky" "skyname" "string" "sky/night.zmat" } } ] })"},
	{"light colour and brightness from _light", 12,
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_omni" "_light" "string" "255 128 0 200" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_spot" "_light" "string" "255 128 0" } } ] })",
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_omni" "_light" "string" "255 128 0 200"
				"color" "string" "255 128 0" "brightness" "string" "0.784314" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_spot" "_light" "string" "255 128 0"
				"color" "string" "255 128 0" "brightness" "string" "1.000000" } } ] })"},
	{"spawnFlags key removed, grid spacing becomes a float", 13,
		R"("CMapRootElement" { "gridspacing" "int" "64" "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "spawnFlags" "string" "1" "spawnflags" "string" "2" } } ] })",
		R"("CMapRootElement" { "gridspacing" "float" "64" "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "spawnflags" "string" "2" } } ] })"},
	{"tile grid node ids become cell configurations", 14,
		R"("DmElement" { "a" "CDmeOrraTileGrid" { "cellsNodeID" "int_array" [ "5", "7" ] }
			"b" "CDmeOrraTileGrid" { "cellsNodeID" "int_array" [ ] } })",
		R"("DmElement" { "a" "CDmeOrraTileGrid" { "cellConfiguration" "int_array" [ "2", "5", "-1", "2", "7", "-1" ] }
			"b" "CDmeOrraTileGrid" { "cellConfiguration" "int_array" [ ] } })"},
	{"proxy targets become node ids", 15,
		R"("DmElement" { "children" "element_array" [
			"CMapGroupProxy" { "targetGroup" "DmElement" { "nodeID" "int" "12" } },
			"CMapGroupProxy" { },
			"CMapGroupProxy" { "targetGroupNodeID" "int" "3" "targetGroup" "DmElement" { "nodeID" "int" "9" } },
			"CMapTileProxy" { "targetTileSet" "DmElement" { } } ] })",
		R"("DmElement" { "children" "element_array" [
			"CMapGroupProxy" { "targetGroupNodeID" "int" "12" },
			"CMapGroupProxy" { "targetGroupNodeID" "int" "-1" },
			"CMapGroupProxy" { "targetGroupNodeID" "int" "3" },
			"CMapTileProxy" { "targetTileSetNodeID" "int" "-1" } ] })"},
	{"colours move from linear to sRGB", 16,
		R"("DmElement" {
			"grid" "CDmeOrraTileGrid" { "name" "string" "BaseLayer" "blendColor" "color_array" [ "255 0 128 77" ] }
			"tint" "CDmePolygonMeshDataStream" { "semanticName" "string" "vertexpainttintcolor" "data" "vector4_array" [ "0.5 0 0.25 0.5" ] } })",
		R"("DmElement" {
			"grid" "CDmeOrraTileGrid" { "name" "string" "defaultLayer" "blendColor" "color_array" [ "254 0 187 77" ] }
			"tint" "CDmePolygonMeshDataStream" { "semanticName" "string" "vertexpainttintcolor" "data" "vector4_array" [ "0.735357 0 0.537099 0.5" ] } })"},
	{"blend transitions become colours", 17,
		R"("DmElement" { "grid" "CDmeOrraTileGrid" { "blendTransition" "int_array" [ "3", "300" ] "blendMaxPathOpacity" "float" "1" } })",
		R"("DmElement" { "grid" "CDmeOrraTileGrid" { "blendTransitionAndPath" "color_array" [ "3 255 0 0", "44 255 0 0" ] } })"},
	{"light infos take the global light's specular angles", 18,
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_global_light" "specularangles" "string" "10 20 30" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "ent_orra_lightinfo" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "ent_orra_lightinfo" "specular_direction_day" "string" "1 1 1" } } ] } })",
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_global_light" "specularangles" "string" "10 20 30" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "ent_orra_lightinfo"
				"specular_direction_day" "string" "10 20 30" "specular_direction_night" "string" "10 20 30" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "ent_orra_lightinfo"
				"specular_direction_day" "string" "1 1 1" "specular_direction_night" "string" "10 20 30" } } ] } })"},
	{"without a global light the default direction is used", 18,
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "ent_orra_lightinfo" } } ] } })",
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "ent_orra_lightinfo"
				"specular_direction_day" "string" "64 283 0" "specular_direction_night" "string" "64 283 0" } } ] } })"},
	{"cube-map box bounds are renamed", 19,
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_cubemap_box"
			"boxproject_mins" "string" "1 2 3" "boxproject_maxs" "string" "4 5 6" } } })",
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_cubemap_box"
			"box_mins" "string" "1 2 3" "box_maxs" "string" "4 5 6" } } })"},
	{"proxy instances lose every reference", 20,
		R"("CMapRootElement" {
			"visbility" "CVisibilityMgr" { "nodes" "element_array" [ "CMapProxyInstance" { "id" "elementid" )" ID_B R"( }, "CMapEntity" { } ]
				"hiddenFlags" "int_array" [ "1", "2" ] }
			"world" "CMapWorld" { "proxy" "element" )" ID_B R"( "children" "element_array" [ "element" )" ID_B R"(, "CMapGroup" { } ] } })",
		R"("CMapRootElement" {
			"visbility" "CVisibilityMgr" { "nodes" "element_array" [ "CMapEntity" { } ] "hiddenFlags" "int_array" [ "2" ] }
			"world" "CMapWorld" { "children" "element_array" [ "CMapGroup" { } ] } })"},
	{"proxy instances go from a node list longer than its hidden flags", 20,
		R"("CMapRootElement" { "visbility" "CVisibilityMgr" { "nodes" "element_array" [ "CMapEntity" { }, "CMapProxyInstance" { } ]
				"hiddenFlags" "int_array" [ "1" ] } })",
		R"("CMapRootElement" { "visbility" "CVisibilityMgr" { "nodes" "element_array" [ "CMapEntity" { } ] "hiddenFlags" "int_array" [ "1" ] } })"},
	{"a lone sky light becomes the environment light", 21,
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_sky" "color" "string" "1 2 3" "intensity" "string" "4" } } ] } })",
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_environment" "color" "string" "0 0 0"
				"intensity" "string" "4" "skycolor" "string" "1 2 3" "skyintensity" "string" "4" "lower_hemisphere_is_black" "string" "" } } ] } })"},
	{"the directional light takes the sky light's values", 21,
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_sky" "color" "string" "1 2 3" "lower_hemisphere_is_black" "string" "1" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_directional" "color" "string" "9 9 9" } } ] } })",
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_sky" "color" "string" "1 2 3" "lower_hemisphere_is_black" "string" "1" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_environment" "color" "string" "9 9 9"
				"skycolor" "string" "1 2 3" "skyintensity" "string" "" "lower_hemisphere_is_black" "string" "1" } } ] } })"},
	// 1952542074 packs "zmat"; 1936026746 is the low 32 bits of the five-letter "zmesh", which must not match.
	{"variable types become names; resource kinds by code", 22,
		R"("DmElement" { "vars" "CMapVariableSet" { "variableTypes" "int_array" [ "31", "31", "31", "45", "-1", "4", "31" ]
			"variableSubTypes" "int_array" [ "1952542074", "99", "1936026746", "0", "0", "0" ] } })",
		R"("DmElement" { "vars" "CMapVariableSet" { "variableTypeNames" "string_array"
			[ "resource:material", "resource", "resource", "", "", "integer", "resource" ] } })"},
	{"fog lighting from the node's fog and shadow switches", 23,
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "volumefogenabled" "bool" "1" "castshadows" "bool" "1"
				"entity_properties" "DmElement" { "classname" "string" "light_spot" "volumefogenabled" "string" "1" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_omni" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_omni" "fog_lighting" "int" "2" } },
			"CMapEntity" { "volumefogenabled" "bool" "1" "entity_properties" "DmElement" { "classname" "string" "light_ortho" } } ] })",
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "volumefogenabled" "bool" "1" "castshadows" "bool" "1"
				"entity_properties" "DmElement" { "classname" "string" "light_spot" "fog_lighting" "int" "1" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_omni" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "light_omni" "fog_lighting" "int" "0" } },
			"CMapEntity" { "volumefogenabled" "bool" "1" "entity_properties" "DmElement" { "classname" "string" "light_ortho" "fog_lighting" "int" "0" } } ] })"},
	{"snapshot files get their new extension", 24,
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "info_particle_system" "snapshot_file" "string" "particles/a.txt" } } })",
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "info_particle_system" "snapshot_file" "string" "particles/a.zsnap" } } })"},
	{"connection target types become 7 where they exist", 25,
		R"("DmElement" { "e" "CMapWorld" { "connectionsData" "element_array" [
			"DmElement" { "targetType" "int" "0" }, "DmElement" { "targetType" "int" "7" }, "DmElement" { } ] } })",
		R"("DmElement" { "e" "CMapWorld" { "connectionsData" "element_array" [
			"DmElement" { "targetType" "int" "7" }, "DmElement" { "targetType" "int" "7" }, "DmElement" { } ] } })"},
	{"secondary light colours copied where missing", 26,
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_global_light" "ambientcolor2" "string" "1 2 3" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "ent_orra_lightinfo" "shadow_color_day" "string" "4 5 6"
				"shadow_color_night" "string" "7 8 9" "shadow_secondary_color_night" "string" "x" } } ] })",
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_global_light" "ambientcolor2" "string" "1 2 3" "ambientcolor3" "string" "1 2 3" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "ent_orra_lightinfo" "shadow_color_day" "string" "4 5 6"
				"shadow_color_night" "string" "7 8 9" "shadow_secondary_color_night" "string" "x" "shadow_secondary_color_day" "string" "4 5 6" } } ] })"},
	{"map usage types; a world that disallows overrides reaches every tile grid", 27,
		R"("DmElement" { "a" "CMapWorld" { } "b" "CMapWorld" { "disallowOverride" "bool" "1" "baseMapToOverride" "string" "x" "backgroundMap" "bool" "1" }
			"g" "CMapOrraTileGrid" { } })",
		R"("DmElement" { "a" "CMapWorld" { "mapUsageType" "string" "standard" } "b" "CMapWorld" { "mapUsageType" "string" "background" }
			"g" "CMapOrraTileGrid" { "compileAsOverride" "bool" "0" } })"},
	{"physics simplification error becomes its square root", 28,
		R"("DmElement" { "a" "CMapMesh" { "physicsSimplificationError" "float" "16" } "b" "CMapMesh" { "physicsSimplificationError" "float" "-1" } })",
		R"("DmElement" { "a" "CMapMesh" { "physicsSimplificationError" "float" "4" "physicsSimplificationOverride" "bool" "1" }
			"b" "CMapMesh" { "physicsSimplificationError" "float" "-1" } })"},
	{"paths, cables and their nodes get entity classes", 29,
		R"("DmElement" { "children" "element_array" [
			"CMapPath" { "entity_properties" "DmElement" { "classname" "string" "path_particle_rope" }
				"children" "element_array" [ "CMapPathNode" { "tintColor" "color" "10 20 30 255" "radiusScale" "float" "2.5" "pinEnabled" "bool" "1" } ] },
			"CMapCable" { "children" "element_array" [ "CMapPathNode" { "radiusScale" "float" "1" } ] },
			"CMapPathNode" { } ] })",
		R"("DmElement" { "children" "element_array" [
			"CMapPath" { "entity_properties" "DmElement" { "classname" "string" "path_particle_rope" }
				"children" "element_array" [ "CMapPathNode" { "tintColor" "color" "10 20 30 255" "radiusScale" "float" "2.5" "pinEnabled" "bool" "1"
					"entity_properties" "DmElement" { "name" "string" "EditGameClassProps" "classname" "string" "path_node_particle_rope"
						"color_tint" "string" "10 20 30" "radius_scale" "string" "2.500000" "pin_enabled" "string" "1" } } ] },
			"CMapCable" { "entity_properties" "DmElement" { "name" "string" "EditGameClassProps" "classname" "string" "cable_static" }
				"children" "element_array" [ "CMapPathNode" { "radiusScale" "float" "1"
					"entity_properties" "DmElement" { "name" "string" "EditGameClassProps" "classname" "string" "path_node_cable"
						"color_tint" "string" "0 0 0" "radius_scale" "string" "1.000000" } } ] },
			"CMapPathNode" { "entity_properties" "DmElement" { "name" "string" "EditGameClassProps" } } ] })"},
	{"trajectory paths become plain paths with keys", 29,
		R"("DmElement" { "p" "CTrajectoryPath" { "modelPath" "string" "m.mdl" "finalTime" "float" "2" "numTimeSteps" "int" "8"
			"gravity" "vector3" "0 0 -9" "children" "element_array" [ "CTrajectoryPathNode" { "autoTime" "bool" "1" "velocity" "vector3" "1 2 3" } ] } })",
		R"("DmElement" { "p" "CMapPath" { "modelPath" "string" "m.mdl" "finalTime" "float" "2" "numTimeSteps" "int" "8" "gravity" "vector3" "0 0 -9"
			"entity_properties" "DmElement" { "name" "string" "EditGameClassProps" "classname" "string" "path_trajectory" "model_path" "string" "m.mdl"
				"final_time" "string" "2.000000" "time_steps" "string" "8" "min_thrust" "string" "0.000000" "max_thrust" "string" "0.000000"
				"specific_impulse" "string" "0" "initial_mass" "string" "0" "gravity" "string" "0.000000 0.000000 -9.000000" }
			"children" "element_array" [ "CMapPathNode" { "autoTime" "bool" "1" "velocity" "vector3" "1 2 3"
				"entity_properties" "DmElement" { "name" "string" "EditGameClassProps" "classname" "string" "path_node_trajectory" "auto_time" "string" "1"
					"time" "string" "0.000000" "position_tolerance" "string" "0.000000" "constrain_velocity" "string" "0"
					"velocity_tolerance" "string" "0.000000" "velocity" "string" "1.000000 2.000000 3.000000" } } ] } })"},
	{"shadow switches become ints", 30,
		R"("DmElement" { "a" "CMapMesh" { "disableShadows2" "int" "1" } "b" "CMapTileMesh" { "disableShadows" "bool" "1" }
			"c" "CMapEntity" { "disableShadows" "bool" "1" } })",
		R"("DmElement" { "a" "CMapMesh" { "disableShadows" "int" "1" } "b" "CMapTileMesh" { "disableShadows" "int" "1" }
			"c" "CMapEntity" { "disableShadows" "bool" "1" } })"},
	{"physics box flags become keys", 31,
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "func_physbox" "spawnflags" "string" "2490369" } } })",
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "func_physbox" "spawnflags" "string" "1"
			"cannotgravitygrab" "string" "1" "enablemotionongravitygrab" "string" "1" } } })"},
	{"prop flags become keys; other bits stay", 32,
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "Prop_Physics" "spawnflags" "string" "16777473" } } })",
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "Prop_Physics" "spawnflags" "string" "1"
			"enableuseoutput" "string" "1" "gravity_grab_priority" "string" "2" } } })"},
	{"keys of other classes fold back into flags", 33,
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "func_door" "spawnflags" "string" "0"
			"enableuseoutput" "string" "0" "gravity_grab_priority" "string" "1" } } })",
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "func_door" "spawnflags" "string" "256" } } })"},
	{"disable in low quality normalised", 34,
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "disableinlowquality" "string" "TRUE" } },
			"CMapEntity" { "entity_properties" "DmElement" { "disableinlowquality" "string" "5" } },
			"CMapEntity" { "entity_properties" "DmElement" { "disableinlowquality" "string" "no" } },
			"CMapEntity" { "entity_properties" "DmElement" { "disableinlowquality" "string" "1" } } ] })",
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "disableinlowquality" "string" "1" } },
			"CMapEntity" { "entity_properties" "DmElement" { "disableinlowquality" "string" "1" } },
			"CMapEntity" { "entity_properties" "DmElement" { "disableinlowquality" "string" "0" } },
			"CMapEntity" { "entity_properties" "DmElement" { "disableinlowquality" "string" "1" } } ] })"},
	{"scripted sequence flags become keys", 35,
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "scripted_sequence" "spawnflags" "string" "65556" } } })",
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "scripted_sequence"
			"repeatable" "string" "1" "start_on_spawn" "string" "1" } } })"},
	{"scripted sequence move modes", 36,
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "scripted_sequence" "m_fMoveTo" "string" "1" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "scripted_sequence" "m_fMoveTo" "string" "3" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "scripted_sequence" "m_fMoveTo" "string" "4" } } ] })",
		R"("DmElement" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "scripted_sequence" "m_fMoveTo" "string" "eMoveWithGait" "move_to_gait" "string" "eSlow" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "scripted_sequence" "m_fMoveTo" "string" "3" } },
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "scripted_sequence" "m_fMoveTo" "string" "eTeleport" } } ] })"},
	{"the prefab root is renamed with its connections", 38,
		R"("DmElement" { "w" "CMapWorld" { "entity_properties" "DmElement" { "prefab_has_runtime_entity_by_default" "string" "abc" "targetname" "string" "WorldSpawn" } }
			"v" "CMapWorld" { "entity_properties" "DmElement" { "targetname" "string" "worldspawn" } }
			"c" "DmeConnectionData" { "targetName" "string" "worldspawn" } })",
		R"("DmElement" { "w" "CMapWorld" { "entity_properties" "DmElement" { "prefab_has_runtime_entity_by_default" "string" "abc" "targetname" "string" "prefab_root" } }
			"v" "CMapWorld" { "entity_properties" "DmElement" { "targetname" "string" "worldspawn" "prefab_has_runtime_entity_by_default" "string" "0" } }
			"c" "DmeConnectionData" { "targetName" "string" "prefab_root" } })"},
	// A key that exists with the empty text is not a missing key.
	{"an empty bounce scale is a text that does not read as four numbers", 10,
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "info" "bouncescale" "string" "" } } })",
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "info" "bouncescale" "string" "1.0" } } })"},
	{"an empty specular direction stays; only the missing one is written", 18,
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "ent_orra_lightinfo" "specular_direction_day" "string" "" } } ] } })",
		R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
			"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "ent_orra_lightinfo"
				"specular_direction_day" "string" "" "specular_direction_night" "string" "64 283 0" } } ] } })"},
	{"an empty secondary colour stays", 26,
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_global_light"
			"ambientcolor2" "string" "1 2 3" "ambientcolor3" "string" "" } } })",
		R"("DmElement" { "e" "CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_global_light"
			"ambientcolor2" "string" "1 2 3" "ambientcolor3" "string" "" } } })"},
	{"tile grids are left alone when no world disallows overrides", 27,
		R"("DmElement" { "a" "CMapWorld" { "disallowOverride" "bool" "0" } "g" "CMapOrraTileGrid" { } })",
		R"("DmElement" { "a" "CMapWorld" { "mapUsageType" "string" "standard" } "g" "CMapOrraTileGrid" { } })"},
	{"rope node names become keys", 39,
		R"("DmElement" { "n" "CMapPathNode" { "pathNodeName" "string" "knot" "entity_properties" "DmElement" { "classname" "string" "path_node_particle_rope" } } })",
		R"("DmElement" { "n" "CMapPathNode" { "pathNodeName" "string" "knot" "entity_properties" "DmElement" { "classname" "string" "path_node_particle_rope" "node_name" "string" "knot" } } })"},
};
} // namespace

// Each row is independent: it builds its own two documents and runs one step, so rows can be added
// in any order and a step can be tested without the ones before it. The input must therefore
// already look the way the earlier steps would have left it.
TEST_F(MapUpdateTest, EachStepGivesTheExpectedGraph)
{
	for (const MapStepCase_t& c : s_StepCases)
	{
		// All rows share one test body and the same assertion lines, so without this trace a
		// failure would not say which row it came from. The trace lasts for one turn of the loop.
		SCOPED_TRACE(std::string("step ") + std::to_string(c.m_nStep) + ": " + c.m_pName);
		// The version given is the step's own number, as a file that still needs this step would
		// carry it.
		CDmElement* pRoot = ReadBody(c.m_pInput, c.m_nStep);
		// An assertion leaves the whole test, not just this row, so a mistake in the text of one
		// row also hides the results of the rows after it.
		ASSERT_NE(pRoot, nullptr);
		// The call goes straight to the table entry, past the format updater, so no later step can
		// change the result before it is compared. The step must also report success, even in the
		// rows where it has nothing to change.
		ASSERT_TRUE(g_ZmapUpdateSteps[c.m_nStep - 1](&pRoot, true));
		// Read as version 40, the current one, since it stands for finished data: no step is run
		// on it. When a step is added to the table, this number and the other 40s in these tests
		// have to be looked at again.
		CDmElement* pExpected = ReadBody(c.m_pExpected, 40);
		ASSERT_NE(pExpected, nullptr);
		// The two graphs are separate sets of elements with handles of their own, so they are
		// compared as text. This check does not stop the test: the remaining rows still run, and
		// one run shows each row whose graph differs.
		EXPECT_EQ(DumpElementGraph(pRoot), DumpElementGraph(pExpected));
	}
}

// Checks the shape that the other tests rely on when they index the table. The number in the
// test's name is not compared with anything here; the loop and the version check follow the
// constant.
TEST_F(MapUpdateTest, TheTableHasThirtyNineStepsThenItsEnd)
{
	// A null entry in the middle would look like the end of the table to code that walks it until
	// null, and would crash a direct call.
	for (int i = 0; i < ZMAP_UPDATE_STEP_COUNT; ++i)
		EXPECT_NE(g_ZmapUpdateSteps[i], nullptr) << i;
	// Reads one entry past the last step, so the table must really have one more element than the
	// constant says, and that element must be null.
	EXPECT_EQ(g_ZmapUpdateSteps[ZMAP_UPDATE_STEP_COUNT], nullptr);
	// Step n takes a document from version n to n + 1, so 39 steps end at version 40. A step added
	// to the table without raising the constant would fail the check above this one.
	EXPECT_EQ(g_pDmxFileIO->FindFormatUpdater("zmap")->GetCurrentVersion(), ZMAP_UPDATE_STEP_COUNT + 1);
}

// Runs the full chain over one document that holds something for each of the four element steps.
// Running those steps singly, as the table of cases does, could not show a visit cut short by what
// an earlier step in the same update left behind.
TEST_F(MapUpdateTest, ElementStepsAfterDocumentStepsStillVisitEveryElement)
{
	// Steps 4, 19, 28 and 39 each follow a document step; each must still reach the elements it changes.
	CDmElement* pRoot = ReadBody(R"("CMapRootElement" { "world" "CMapWorld" { "children" "element_array" [
		"CVisibilityMgr" { "nodes" "element_array" [ "CMapEntity" { } ] "hiddenFlags" "int_array" [ "1" ] },
		"CMapEntity" { "entity_properties" "DmElement" { "classname" "string" "env_cubemap_box" "boxproject_mins" "string" "1 2 3" } },
		"CMapMesh" { "physicsSimplificationError" "float" "16" },
		"CMapPathNode" { "pathNodeName" "string" "knot" "entity_properties" "DmElement" { "classname" "string" "path_node_particle_rope" } } ] } })",
		1);
	ASSERT_NE(pRoot, nullptr);
	// Catches whatever the 39 steps log about this sparse document; nothing in it is checked.
	CLogCapture log;
	// Version 1 starts the update at the first step, so every step runs, each on the graph the one
	// before it left. The root goes by address, and the lookups below start from the variable as
	// the update left it.
	ASSERT_TRUE(g_pDmxFileIO->FindFormatUpdater("zmap")->Update(&pRoot, 1));
	// The world is looked up again from the root after the update. Element attributes hold
	// handles, which have to be resolved to reach the element.
	const CDmElement* pWorld = ResolveElement(pRoot->GetValue<DmElementHandle_t>("world"));
	ASSERT_NE(pWorld, nullptr);
	const CUtlVector<DmElementHandle_t>& children = pWorld->FindAttribute("children")->ArrayStorage<DmElementHandle_t>();
	// None of the four is of a type that a step takes out of the world, as selection sets and
	// proxy instances are, so the count and order of the input still hold. The indices below
	// depend on that order.
	ASSERT_EQ(children.Count(), 4);
	// The entity is referred to by the manager alone, so step 4 drops it from the list. The
	// attribute itself stays, as an empty array.
	EXPECT_EQ(ResolveElement(children[0])->FindAttribute("nodes")->GetArrayCount(), 0);
	// Step 19 gives the key its new name and keeps the text. EXPECT_STREQ takes a null pointer as
	// a mismatch, so a missing key fails the check instead of crashing it.
	EXPECT_STREQ(GetKeyText(GetEntityKeys(ResolveElement(children[1])), "box_mins"), "1 2 3");
	// The root of 16, from step 28. Exact comparison works because 4 has an exact float form. A
	// step run twice would show up as 2.
	EXPECT_EQ(ResolveElement(children[2])->GetValue<float>("physicsSimplificationError"), 4.0f);
	// Step 39 is the last in the table, so this also shows that the chain ran to its end.
	EXPECT_STREQ(GetKeyText(GetEntityKeys(ResolveElement(children[3])), "node_name"), "knot");
}

// Uses three steps as markers whose effects can be told apart on one document, and reads from them
// where the update started. The versions are picked around the edges: 29, 30 and 31 surround the
// first two markers, 39 is the last step, 40 is the current version and 41 is one beyond it.
TEST_F(MapUpdateTest, AFileRunsTheStepsFromItsOwnVersionOn)
{
	// Step 29 names a plain path, step 30 retypes a mesh's shadow switch, step 39 copies a rope node's name.
	struct Case_t
	{
		// The version handed to the updater, which is also the number of the first step expected
		// to run. Zero is the exception: it gives the same result as 1.
		int m_nVersion;
		// What the update must return. It is false only for version 41; version 40 has no steps to
		// run and still succeeds.
		bool m_bResult;
		// Whether the mark of each step must be found afterwards. False is a check as well: the
		// mark must be absent, so a step that runs for a file already past it fails the test.
		bool m_bStep29, m_bStep30, m_bStep39;
	};
	// The row for 30 shows the rule: step 29 is skipped because the file already has its result,
	// step 30 runs because it takes version 30 to 31, and step 39 runs as part of the rest. With
	// another step in the table, 41 would become the current version and its row would no longer
	// hold.
	const Case_t cases[] = {
		{0, true, true, true, true},
		{1, true, true, true, true},
		{29, true, true, true, true},
		{30, true, false, true, true},
		{31, true, false, false, true},
		{39, true, false, false, true},
		{40, true, false, false, false},
		{41, false, false, false, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE("version " + std::to_string(c.m_nVersion));
		// Every row reads the same text as version 40; the version under test is passed to the
		// updater alone. Differences between rows thus come from the updater's choice of steps and
		// not from the read. The document is built anew each time because the update changes it in
		// place.
		CDmElement* pRoot = ReadBody(R"("CMapRootElement" { "children" "element_array" [
			"CMapPath" { },
			"CMapMesh" { "disableShadows" "bool" "1" },
			"CMapPathNode" { "pathNodeName" "string" "knot" "entity_properties" "DmElement" { "classname" "string" "path_node_particle_rope" } } ] })",
			40);
		ASSERT_NE(pRoot, nullptr);
		CLogCapture log;
		// Expected rather than asserted, so the marks are checked even when the result is wrong.
		// For version 41 that matters most: the update must refuse the document and also leave it
		// as it was.
		EXPECT_EQ(g_pDmxFileIO->FindFormatUpdater("zmap")->Update(&pRoot, c.m_nVersion), c.m_bResult);
		const CUtlVector<DmElementHandle_t>& children = pRoot->FindAttribute("children")->ArrayStorage<DmElementHandle_t>();
		ASSERT_EQ(children.Count(), 3);
		// Null when the path has no such key, which is the usual answer for versions past 29,
		// because the path starts without a key element.
		const char* pathClass = GetKeyText(GetEntityKeys(ResolveElement(children[0])), "classname");
		// The null test has to come first, as building a std::string from a null pointer is
		// undefined. The outcome is compared with the row's flag, so one line covers both the rows
		// where step 29 runs and those where it must not.
		EXPECT_EQ(pathClass != nullptr && std::string(pathClass) == "path_generic", c.m_bStep29);
		const CDmAttribute* pShadows = ResolveElement(children[1])->FindAttribute("disableShadows");
		// Step 30 changes the type and keeps the name for this mesh, so the attribute must exist
		// in every row. The pointer is used right after this.
		ASSERT_NE(pShadows, nullptr);
		// The input holds a bool, so an int can only come from the conversion. The value is left
		// to the table row for step 30.
		EXPECT_EQ(pShadows->GetType() == AT_INT, c.m_bStep30);
		// Only the presence of the key is checked, since the input has the name as a node
		// attribute and not among its keys. The text it carries is checked by the full-chain test.
		EXPECT_EQ(GetKeyText(GetEntityKeys(ResolveElement(children[2])), "node_name") != nullptr, c.m_bStep39);
	}
}

// Each node carries a class name and values that would make some step act if they stood in a key
// element. A step that fell back to the node's own attributes would, for example, add a colour for
// _light or cut ".b" from the sky name, and the dump would differ.
TEST_F(MapUpdateTest, StepsOnEntityKeysLeaveANodeWithoutItsKeyElementAlone)
{
	// The nodes hold, as attributes of their own, names that the steps look for among the keys: those are no keys.
	const char* const body = R"("CMapRootElement" { "world" "CMapWorld" {
		"prefab_has_runtime_entity_by_default" "string" "1" "targetname" "string" "worldspawn"
		"children" "element_array" [
			"CMapEntity" { "classname" "string" "light_spot" "_light" "string" "1 2 3 4" "bouncescale" "string" "1 2 3 4"
				"spawnFlags" "string" "1" "spawnflags" "string" "2490368" "volumefogenabled" "bool" "1" "castshadows" "bool" "1"
				"disableinlowquality" "string" "TRUE" "brightness" "string" "2" "range" "string" "100" },
			"CMapEntity" { "classname" "string" "env_sky" "skyname" "string" "a.b" },
			"CMapEntity" { "classname" "string" "scripted_sequence" "spawnflags" "string" "4" "m_fMoveTo" "string" "1"
				"enableuseoutput" "string" "0" },
			"CMapEntity" { "classname" "string" "func_physbox" "spawnflags" "string" "131072" },
			"CMapEntity" { "classname" "string" "ent_orra_lightinfo" },
			"CMapEntity" { "classname" "string" "prop_physics" "spawnflags" "string" "256" },
			"CMapEntity" { "classname" "string" "env_cubemap_box" "boxproject_mins" "string" "1 2 3" },
			"CMapEntity" { "classname" "string" "info_particle_system" "snapshot_file" "string" "a.txt" },
			"CMapEntity" { "classname" "string" "env_global_light" "ambientcolor2" "string" "1 2 3" "specularangles" "string" "1 1 1" },
			"CMapEntity" { "classname" "string" "light_sky" "color" "string" "1 2 3" },
			"CMapPathNode" { "classname" "string" "path_node_particle_rope" "pathNodeName" "string" "knot" } ] } })";
	// The steps that work on entity keys, listed by number because the others may rightly change
	// this document. Step 27 gives each world a usage type, and step 29 gives a path node a key
	// element, so neither could pass the comparison below. A new step that reads keys belongs in
	// this list, with a node in the text that would tempt it.
	const int steps[] = {10, 11, 12, 13, 18, 19, 21, 23, 24, 26, 31, 32, 33, 34, 35, 36, 37, 38, 39};
	for (const int step : steps)
	{
		SCOPED_TRACE("step " + std::to_string(step));
		// A fresh document for each step, so a change made by one cannot hide or cause a
		// difference in the next.
		CDmElement* pRoot = ReadBody(body, step);
		ASSERT_NE(pRoot, nullptr);
		// Taken before the step because the step works on the graph in place. The document serves
		// as its own expected result, so extending the text needs no second copy to be kept in
		// line.
		const std::string before = DumpElementGraph(pRoot);
		CLogCapture log;
		// A node without keys is ordinary input, not an error: the step must still report success
		// and so let an update go on.
		ASSERT_TRUE(g_ZmapUpdateSteps[step - 1](&pRoot, true));
		// The whole graph is compared, so this also catches a step that creates an empty key
		// element on a node that had none.
		EXPECT_EQ(DumpElementGraph(pRoot), before);
	}
}
