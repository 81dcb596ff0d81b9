// The user options of the editor library as rows, in member order within each group. Each row is one of
//   EDITOR_OPTION(type, member, key, default)  read from the group's settings table
//   EDITOR_PRESET(type, member, value)         written on every load, never read
// Types: bool, int32, float, string (an owned CUtlString).

#define EDITOR_OPTIONS_GENERAL                                                                                         \
	EDITOR_OPTION(int32, MaxCameras, "Max Cameras", 100)                                                             \
	EDITOR_OPTION(int32, UndoLevels, "Undo Levels 2", 100)                                                           \
	EDITOR_OPTION(int32, TextureAlignment, "Texture Alignment", 1)                                                   \
	EDITOR_OPTION(bool, LoadDefaultPositions, "Load Default Positions", true)                                        \
	EDITOR_OPTION(bool, IndependentWindows, "Independent Windows", false)                                            \
	EDITOR_OPTION(bool, StretchArches, "StretchArches", true)                                                        \
	EDITOR_OPTION(bool, VisibleMapErrors, "Visible Map Errors", false)                                               \
	EDITOR_OPTION(bool, CheckErrorsInActiveWorldOnly, "CheckErrorsInActiveWorldOnly", false)                         \
	EDITOR_OPTION(bool, ShowDetailObjects, "Show Detail Objects", true)                                              \
	EDITOR_OPTION(bool, ShowNoDrawBrushes, "Show No Draw Brushes", true)                                             \
	EDITOR_OPTION(bool, ShowHiddenTargetConnections, "ShowHiddentTargetConnections", true)                           \
	EDITOR_OPTION(bool, ShowHiddenTargetsAsBroken, "ShowHiddenTargetsAsBroken", false)                               \
	EDITOR_OPTION(bool, UseRadiusCulling, "Use Radius Culling", false)                                               \
	EDITOR_OPTION(bool, SaveChangesWhenBuilding, "Save changes when building the map", false)                        \
	EDITOR_OPTION(bool, RenderUnlitAsFullbright, "Render unlit maps as fullbright", true)                            \
	EDITOR_OPTION(bool, ShowSelectionModeChangeIcons, "bShowSelectionModeChangeNotificationIcons", false)            \
	EDITOR_OPTION(bool, ShowToolChangeIcons, "bShowToolChangeNotificationIcons", false)                              \
	EDITOR_OPTION(bool, PauseGameOnActivate, "PauseGameOnActivate", false)                                           \
	EDITOR_PRESET(bool, GeneralPreset0, true)                                                                        \
	EDITOR_PRESET(bool, GeneralPreset1, false)                                                                       \
	EDITOR_OPTION(bool, ViewFocusStealing, "bViewFocusStealing", true)                                               \
	EDITOR_OPTION(bool, MoveSelectedEnabled, "bMoveSelectedEnabled", false)                                          \
	EDITOR_OPTION(bool, PreviewMotionExtraction, "Preview MotionExtraction", true)                                   \
	EDITOR_OPTION(bool, ShowSelectionSetCounts, "Show Selection Set Counts", true)                                   \
	EDITOR_OPTION(int32, ViewportFontSize, "ViewportFontSize", 14)                                                   \
	EDITOR_OPTION(float, VertexSnapRadius, "VertexSnapRadius", 8.0f)                                                 \
	EDITOR_OPTION(bool, ForceStaticPropsForModelDrags, "ForceStaticPropsForModelDrags", false)                       \
	EDITOR_OPTION(bool, ShowGameObjectsOnly, "Show Game Objects Only", false)                                        \
	EDITOR_PRESET(bool, DeformerPreviewSuppressed, false)                                                            \
	EDITOR_UNTOUCHED(bool, ModelInstanceHostFlag, false)                                                             \
	EDITOR_UNTOUCHED(bool, ToolsMaterialsVisible, true)                                                              \
	EDITOR_PRESET(bool, GameObjectsOnlyFilterArmed, true)                                                            \
	EDITOR_OPTION(bool, ShowCollisionModels, "Show Collision Models", false)                                         \
	EDITOR_PRESET(bool, MeshRenderDataFlag, true)                                                                    \
	EDITOR_OPTION(bool, ScaleLockingTextures, "Scale Locking Textures", false)                                       \
	EDITOR_OPTION(bool, LockingTextures, "Locking Textures", true)                                                   \
	EDITOR_OPTION(bool, ComponentLockingTextures, "Component Locking Textures", false)                               \
	EDITOR_OPTION(bool, ShowHelpers, "Show Helpers", true)                                                           \
	EDITOR_PRESET(int32, GeneralPreset2, 0)                                                                          \
	EDITOR_OPTION(bool, LassoSelectThrough, "Lasso select through", false)                                           \
	EDITOR_OPTION(bool, LassoSelectIntersecting, "Lasso select intersecting", false)                                 \
	EDITOR_OPTION(bool, SelectBackfacing, "Select Backfacing", false)                                                \
	EDITOR_PRESET(bool, GeneralPreset3, false)                                                                       \
	EDITOR_PRESET(bool, ForceLightPreview, false)                                                                    \
	EDITOR_OPTION(bool, ShowGrass, "ShowGrass", true)                                                                \
	EDITOR_PRESET(bool, ParticleHelperFlag, true)                                                                    \
	EDITOR_PRESET(bool, BakeHelperFlag, false)                                                                       \
	EDITOR_PRESET(bool, GeneralPreset4, false)                                                                       \
	EDITOR_PRESET(bool, StaticOverlayFlagA, false)                                                                   \
	EDITOR_PRESET(bool, StaticOverlayFlagB, true)                                                                    \
	EDITOR_OPTION(bool, LockWorkplane, "LockWorkplane", false)                                                       \
	EDITOR_OPTION(string, SolidEntity, "SolidEntity", "")                                                            \
	EDITOR_OPTION(string, PointEntity, "PointEntity", "")                                                            \
	EDITOR_OPTION(string, PathEntity, "PathEntity", "")                                                              \
	EDITOR_OPTION(bool, SnappingEnabled, "SnappingEnabled", true)                                                    \
	EDITOR_OPTION(bool, GridSnappingEnabled, "GridSnappingEnabled", true)                                            \
	EDITOR_OPTION(bool, VertexSnappingEnabled, "VertexSnappingEnabled", true)                                        \
	EDITOR_OPTION(bool, RotationSnappingEnabled, "RotationSnappingEnabled", true)                                    \
	EDITOR_OPTION(float, GridSpacing, "GridSpacing", 64.0f)                                                          \
	EDITOR_OPTION(float, RotationSnapAngle, "RotationSnapAngle", 15.0f)                                              \
	EDITOR_PRESET(int32, GeneralPreset5, 3)

// Every row here is read from settings, so an expansion of this group needs only EDITOR_OPTION,
// with handlers for bool and int32. The member names share one class scope with the 3D rows, while
// the keys belong to this group's own table. That is why GridIntensity2D and GridIntensity3D can
// both use the key "GridIntensity", and ShowMeshTiles2D and ShowMeshTiles3D the key
// "ShowMeshTiles", with false as the default here and true there. Dropping the 2D suffix from a
// member would clash with the other group; adding it to the key would make the lookup miss values
// already saved under the plain key.
#define EDITOR_OPTIONS_2D_VIEWS                                                                                        \
	EDITOR_OPTION(bool, Crosshairs, "Crosshairs", false)                                                             \
	EDITOR_OPTION(bool, GroupCarve, "GroupCarve", true)                                                              \
	EDITOR_OPTION(bool, Scrollbars, "Scrollbars", true)                                                              \
	EDITOR_OPTION(bool, RotateConstrain, "RotateConstrain", false)                                                   \
	EDITOR_OPTION(bool, DrawVertices, "Draw Vertices", true)                                                         \
	EDITOR_OPTION(bool, DrawModels, "Draw Models", true)                                                             \
	EDITOR_OPTION(bool, WhiteOnBlack, "WhiteOnBlack", true)                                                          \
	EDITOR_OPTION(bool, GridHigh1024, "GridHigh1024", true)                                                          \
	EDITOR_OPTION(bool, GridHigh10, "GridHigh10", true)                                                              \
	EDITOR_OPTION(bool, HideSmallGrid, "HideSmallGrid", true)                                                        \
	EDITOR_OPTION(bool, Nudge, "Nudge", true)                                                                        \
	EDITOR_OPTION(bool, OrientPrimitives, "OrientPrimitives", false)                                                 \
	EDITOR_OPTION(bool, KeepCloneGroup, "Keepclonegroup", true)                                                      \
	EDITOR_OPTION(bool, GridHigh64, "Gridhigh64", false)                                                             \
	EDITOR_OPTION(bool, CenterOnCamera, "Centeroncamera", false)                                                     \
	EDITOR_OPTION(bool, UseGroupColors, "Usegroupcolors", true)                                                      \
	EDITOR_OPTION(bool, GridDots, "GridDots", false)                                                                 \
	EDITOR_OPTION(int32, GridIntensity2D, "GridIntensity", 30)                                                       \
	EDITOR_OPTION(int32, GridHighSpec, "GridHighSpec", 8)                                                            \
	EDITOR_OPTION(bool, ShowEntityNames, "ShowEntityNames", true)                                                    \
	EDITOR_OPTION(bool, ShowMeshTiles2D, "ShowMeshTiles", false)                                                     \
	EDITOR_OPTION(bool, ShowGrid2D, "ShowGrid2D", true)

// The type column decides both the storage and the member prefix, so it has to be kept in step
// with code that uses the member: BackPlane is an int32 and becomes m_nBackPlane, while NearPlane
// is a float and becomes m_flNearPlane. ResolutionGate is kept as text, "1280x720", and not as two
// numbers, so a user of it has to parse it. The last two rows use truthfloat, which is declared as
// a plain float like the others; the separate token lets an expansion that reads settings handle
// these two differently without changing the member. Changing it to float would drop that
// distinction.
#define EDITOR_OPTIONS_3D_VIEWS                                                                                        \
	EDITOR_OPTION(bool, Hardware, "Hardware", false)                                                                 \
	EDITOR_OPTION(bool, ReverseY, "Reverse Y", false)                                                                \
	EDITOR_OPTION(float, PanSpeed, "PanSpeed", 2.0f)                                                                 \
	EDITOR_OPTION(int32, BackPlane, "BackPlane", 25000)                                                              \
	EDITOR_OPTION(float, NearPlane, "NearPlane", 10.0f)                                                              \
	EDITOR_OPTION(float, ShadowFarPlane, "ShadowFarPlane", 5000.0f)                                                  \
	EDITOR_OPTION(bool, MouseWheelControlsFarPlane, "MouseWheelControlsFarPlane", false)                             \
	EDITOR_OPTION(int32, ModelDistance, "ModelDistance", 400)                                                        \
	EDITOR_OPTION(int32, DetailDistance, "DetailDistance", 1200)                                                     \
	EDITOR_OPTION(int32, ForwardSpeedMax, "ForwardSpeedMax", 2000)                                                   \
	EDITOR_OPTION(int32, TimeToMaxSpeed, "TimeToMaxSpeed", 250)                                                      \
	EDITOR_OPTION(bool, FilterTextures, "FilterTextures", true)                                                      \
	EDITOR_OPTION(bool, PreviewModelFade, "PreviewModelFade", false)                                                 \
	EDITOR_OPTION(float, FOV, "FOV", 90.0f)                                                                          \
	EDITOR_OPTION(string, ResolutionGate, "ResolutionGate", "1280x720")                                              \
	EDITOR_OPTION(int32, ZoomSensitivityMouseMove, "ZoomSensitivityMouseMove", 96)                                   \
	EDITOR_OPTION(int32, ZoomSensitivityMouseWheel, "ZoomSensitivityMouseWheel", 2)                                  \
	EDITOR_OPTION(int32, CameraTargetDistance, "CameraTargetDistance", 200)                                          \
	EDITOR_OPTION(int32, GridIntensity3D, "GridIntensity", 30)                                                       \
	EDITOR_OPTION(bool, DrawSelectionOverlay, "DrawSelectionOverlay", true)                                          \
	EDITOR_OPTION(bool, DrawInstanceOverlay, "DrawInstanceOverlay", true)                                            \
	EDITOR_OPTION(bool, ShowDisplacementMapping, "ShowDisplacementMapping", true)                                    \
	EDITOR_OPTION(bool, EnableSSAO, "EnableSSAO", false)                                                             \
	EDITOR_OPTION(bool, ShowMeshTiles3D, "ShowMeshTiles", true)                                                      \
	EDITOR_OPTION(int32, TonemapMode, "TonemapMode", 1)                                                              \
	EDITOR_OPTION(float, TonemapScaleOverride, "TonemapScaleOverride", 1.0f)                                         \
	EDITOR_OPTION(bool, PostProcessingEnabled, "PostProcessingEnabled", true)                                        \
	EDITOR_OPTION(bool, FogEnabled, "FogEnabled", false)                                                             \
	EDITOR_OPTION(float, SelectionOverlayAlpha, "SelectionOverlayAlpha_2", 0.18f)                                    \
	EDITOR_OPTION(bool, ShowSelectionOutline, "ShowSelectionOutline", true)                                          \
	EDITOR_OPTION(bool, SelectionOutlineDepth, "SelectionOutlineDepth2", false)                                      \
	EDITOR_OPTION(bool, HighlightDeprecated, "HighlightDeprecated", true)                                            \
	EDITOR_OPTION(bool, ShowGrid3D, "ShowGrid3D", true)                                                              \
	EDITOR_OPTION(bool, DrawMeshEdges, "DrawMeshEdges", false)                                                       \
	EDITOR_OPTION(truthfloat, SSAORadiusScale, "ToolsVisSSAORadiusScale", 1.0f)                                      \
	EDITOR_OPTION(truthfloat, SSAOPowerScale, "ToolsVisSSAOPowerScale", 1.0f)

// A group of one row still gets its own macro, because a group stands for one settings table and
// the row would otherwise be looked up among the keys of another group. A further row needs a
// backslash at the end of this line, as in the longer lists; without it the new row would fall
// outside the macro and be expanded, or rejected, wherever this header is included. The row
// declares m_bUseRenderFarm, true until a load replaces it.
#define EDITOR_OPTIONS_BAKED_LIGHTING EDITOR_OPTION(bool, UseRenderFarm, "UseRenderFarm", true)

// Ten rows are read from settings and the last, ToolsPreset, is a preset, so an expansion has to
// define both EDITOR_OPTION and EDITOR_PRESET before naming this group. A preset has no key
// argument: a user's table cannot change it, and a value assigned at run time lasts only until the
// next load writes false again. To make it a user option, change the macro and add a key between
// the member and the value. The displacement brush settings of the same table are a whole
// subtable, for which no row type exists, so CEditorOptions keeps them in a separate pointer
// declared right after this group.
#define EDITOR_OPTIONS_TOOLS                                                                                           \
	EDITOR_OPTION(bool, TranslateToolAlignToSurface, "TranslateToolAlignToSurface", false)                           \
	EDITOR_OPTION(bool, RotateToolUseRelativeMode, "RotateToolUseRelativeMode", false)                               \
	EDITOR_OPTION(bool, ScaleToolUseRelativeMode, "ScaleToolUseRelativeMode", true)                                  \
	EDITOR_OPTION(bool, PivotToolSnapToBBox, "PivotToolSnapToBBox", true)                                            \
	EDITOR_OPTION(bool, EdgeSelectionPreviewEdgeLength, "EdgeSelectionPreviewEdgeLength", true)                      \
	EDITOR_OPTION(bool, ShowSelectionBounds, "ShowSelectionBounds", true)                                            \
	EDITOR_OPTION(bool, ShowSelectionDimensions, "ShowSelectionDimensions", true)                                    \
	EDITOR_OPTION(bool, ShowSelectedEdgesAngles, "ShowSelectedEdgesAngles", true)                                    \
	EDITOR_OPTION(bool, ShowTranslationDistance, "ShowTranslationDistance", true)                                    \
	EDITOR_OPTION(bool, ConvertMeshHardEdgesFromUVs, "ConvertMeshHardEdgesFromUVs", true)                            \
	EDITOR_PRESET(bool, ToolsPreset, false)

// HotspotTilingSelectionMode and HotspotMappingMode are plain int32 rows with defaults 1 and 2.
// The row states no range, so code that switches on them should cope with a number it does not
// know, as the settings can be edited outside the program. SelectContiguousNormalThreshold is the
// only float of the group. The key is a string of its own and need not match the member name: a
// member can be renamed freely together with its users, but a changed key makes every value saved
// under the former spelling fall back to the default in the row.
#define EDITOR_OPTIONS_FACE_SELECTION                                                                                  \
	EDITOR_OPTION(bool, ExpandTextureState, "ExpandTextureState", false)                                             \
	EDITOR_OPTION(bool, ExpandTextureModify, "ExpandTextureModify", false)                                           \
	EDITOR_OPTION(bool, ExpandOperations, "ExpandOperations", true)                                                  \
	EDITOR_OPTION(bool, ExpandSubdivision, "ExpandSubdivision", false)                                               \
	EDITOR_OPTION(bool, ExpandSettings, "ExpandSettings", false)                                                     \
	EDITOR_OPTION(bool, CombineFacesPreserveMaterials, "CombineFacesPreserveMaterials", true)                        \
	EDITOR_OPTION(bool, CombineFacesPreserveUVs, "CombineFacesPreserveUVs", true)                                    \
	EDITOR_OPTION(bool, CombineFacesSkipSubdivided, "CombineFacesSkipSubdivided", false)                             \
	EDITOR_OPTION(bool, ContiguousSelectFloodFill, "ContigousSelectFloodFill", true)                                 \
	EDITOR_OPTION(float, SelectContiguousNormalThreshold, "SelectContiguousNormalThreshold", 15.0f)                  \
	EDITOR_OPTION(bool, HotspotApplyMaterial, "HotspotApplyMaterial", true)                                          \
	EDITOR_OPTION(int32, HotspotTilingSelectionMode, "HotspotTilingSelectionMode", 1)                                \
	EDITOR_OPTION(bool, HotspotAllowRandom, "HotspotAllowRandom", true)                                              \
	EDITOR_OPTION(bool, HotspotAllowRandomFlipU, "HotspotAllowRandomFlipU", false)                                   \
	EDITOR_OPTION(bool, HotspotAllowRandomFlipV, "HotspotAllowRandomFlipV", false)                                   \
	EDITOR_OPTION(bool, HotspotPerFace, "HotspotPerFace", false)                                                     \
	EDITOR_OPTION(int32, HotspotMappingMode, "HotspotMappingMode", 2)

// Values of the tools that use them: written on every load, never read from the settings.
#define EDITOR_OPTIONS_TOOL_STATE                                                                                      \
	EDITOR_PRESET(int32, ToolState0, 1)                                                                              \
	EDITOR_PRESET(bool, ToolState1, false)                                                                           \
	EDITOR_PRESET(uint64, ToolState2, 0)                                                                             \
	EDITOR_PRESET(uint64, ToolState3, 0)                                                                             \
	EDITOR_PRESET(uint64, ToolState4, 0)                                                                             \
	EDITOR_PRESET(bool, ToolState5, true)                                                                            \
	EDITOR_PRESET(int32, ToolState6, 0)                                                                              \
	EDITOR_PRESET(string, ToolState7, "")                                                                            \
	EDITOR_PRESET(bool, ToolState8, false)                                                                           \
	EDITOR_PRESET(int32, ToolState9, 0)                                                                              \
	EDITOR_PRESET(bool, ToolState10, true)                                                                           \
	EDITOR_PRESET(bool, ToolState11, true)                                                                           \
	EDITOR_PRESET(uint8, ToolState12, 0)                                                                             \
	EDITOR_PRESET(uint8, ToolState13, 0)                                                                             \
	EDITOR_PRESET(string, ToolState14, "")                                                                           \
	EDITOR_PRESET(string, ToolState15, "")                                                                           \
	EDITOR_PRESET(string, ToolState16, "")                                                                           \
	EDITOR_PRESET(string, ToolState17, "")                                                                           \
	EDITOR_PRESET(string, ToolState18, "")                                                                           \
	EDITOR_PRESET(string, ToolState19, "")                                                                           \
	EDITOR_PRESET(string, ToolState20, "")                                                                           \
	EDITOR_PRESET(bool, ToolState21, false)                                                                          \
	EDITOR_PRESET(string, DefaultStaticPropClass, "prop_static")                                                     \
	EDITOR_PRESET(uint64, ToolState23, 0)

// Several keys differ from their members, such as "BuildMapWorld_2" for BuildMapWorld and
// "OptimizeCollisionV2" for OptimizeCollision. Only the exact key is looked up, so a value stored
// as "BuildMapWorld" is not picked up and the row's default, true, applies. Giving a key a new
// suffix is thus a way to make a changed default reach users who have a saved value. Do not put a
// line comment between the rows: the backslashes join them into one line before comments are
// removed, so it would swallow every row after it. Notes on a row belong above the macro.
#define EDITOR_OPTIONS_BUILD_MAP                                                                                       \
	EDITOR_OPTION(bool, BuildMapWorld, "BuildMapWorld_2", true)                                                      \
	EDITOR_OPTION(bool, BuildOnlyBaseTileGeometry, "BuildOnlyBaseTileGometry", false)                                \
	EDITOR_OPTION(bool, DebugVisGeometry, "DebugVisGeometry", false)                                                 \
	EDITOR_OPTION(bool, BuildMapEntities, "BuildMapEntities", true)                                                  \
	EDITOR_OPTION(bool, BuildMapLighting, "BuildMapLighting", true)                                                  \
	EDITOR_OPTION(bool, BuildBakedLighting, "BuildBakedLighting", true)                                              \
	EDITOR_OPTION(bool, BuildUseMPI, "BuildUseMPI", true)                                                            \
	EDITOR_OPTION(int32, BakedLightingQuality, "BakedLightingQuality", 1)                                            \
	EDITOR_OPTION(int32, LightMapResolution, "LightMapResolution", 4096)                                             \
	EDITOR_OPTION(int32, LightMapMipCount, "LightMapMipCount", 1)                                                    \
	EDITOR_OPTION(bool, BuildMapPhysics, "BuildMapPhysics", true)                                                    \
	EDITOR_OPTION(bool, OptimizeCollision, "OptimizeCollisionV2", false)                                             \
	EDITOR_OPTION(bool, BuildMapPreSettlePhysics, "BuildMapPreSettlePhysics", true)                                  \
	EDITOR_OPTION(bool, BuildWorldSurfaceEffects, "BuildWorldSurfaceEffects", false)                                 \
	EDITOR_OPTION(bool, BuildMapVis, "BuildMapVis", true)                                                            \
	EDITOR_OPTION(bool, BuildMapEnvMaps, "BuildMapEnvMaps", true)                                                    \
	EDITOR_OPTION(bool, BuildMapLOD, "BuildMapLOD", true)                                                            \
	EDITOR_OPTION(bool, BuildMapGridNav, "BuildMapGridNav", true)                                                    \
	EDITOR_OPTION(bool, BuildMapNav, "BuildMapNav", true)                                                            \
	EDITOR_OPTION(bool, BuildAudioReverb, "BuildCalderAudioReverb", true)                                            \
	EDITOR_OPTION(bool, BuildAudioPaths, "BuildCalderAudioPaths", true)                                              \
	EDITOR_OPTION(bool, BuildAudioCustomData, "BuildCalderAudioCustomData", false)                                   \
	EDITOR_OPTION(bool, BuildMapUseTerrainItem, "BuildMapUseTerrainItem", false)                                     \
	EDITOR_OPTION(bool, BuildMapLoadInEngine, "BuildMapLoadInEngine", true)                                          \
	EDITOR_OPTION(bool, BuildMapBringEngineToFront, "BuildMapBringEngineToFront", true)                              \
	EDITOR_OPTION(bool, BuildMapReportCrashes, "BuildMapReportCrashes", true)                                        \
	EDITOR_OPTION(int32, BuildMapPresetSetting, "BuildMapPresetSetting", 0)                                          \
	EDITOR_OPTION(int32, BuildMapDialogPosX, "BuildMapDialogPosX", -1)                                               \
	EDITOR_OPTION(int32, BuildMapDialogPosY, "BuildMapDialogPosY", -1)

// All three rows default to false, so with no saved table each of these choices starts switched
// off. The prefix CreateDlg is part of both the member and the key, which keeps names such as
// m_bCreateDlgHideSelected distinct within the one class that receives the members of all the
// groups. The rows are independent of one another: nothing in the list stops AddToExisting and
// RemoveFromOthers from both being true, so code that reads them has to handle each combination.
#define EDITOR_OPTIONS_SELECTION_SET                                                                                   \
	EDITOR_OPTION(bool, CreateDlgAddToExisting, "CreateDlgAddToExisting", false)                                     \
	EDITOR_OPTION(bool, CreateDlgRemoveFromOthers, "CreateDlgRemoveFromOthers", false)                               \
	EDITOR_OPTION(bool, CreateDlgHideSelected, "CreateDlgHideSelected", false)

// The positive01 and clamp02 rows declare ordinary int32 members, for example m_nExportFbxUnit and
// m_nExportDefaultFormat, both starting at 0. The token carries a reading rule and not a storage
// type: an expansion that loads settings can treat these rows apart from int32, but the member
// itself accepts any integer, so code that assigns to it directly gets no range check. Each token
// is pasted onto a helper macro name, so a new one needs a matching helper in every place that
// expands this group, or that place no longer compiles.
#define EDITOR_OPTIONS_EXPORT                                                                                          \
	EDITOR_OPTION(bool, ExportProps, "ExportProps", true)                                                            \
	EDITOR_OPTION(bool, ExportHidden, "ExportHidden", false)                                                         \
	EDITOR_OPTION(bool, ExportFbxEmbedTextures, "ExportFbxEmbedTextures", false)                                     \
	EDITOR_OPTION(positive01, ExportFbxUnit, "ExportFbxUnit", 0)                                                     \
	EDITOR_OPTION(clamp02, ExportDefaultFormat, "ExportDefaultFormat", 0)                                            \
	EDITOR_OPTION(positive01, ExportEncoding, "ExportEncoding", 0)

// The group holds one row and declares m_bPaintOnlyFlat, true by default. A new group added after
// it takes effect only once it is also named in the class body of CEditorOptions, which declares
// the members, and wherever the groups are expanded to load them. Leaving out the first makes any
// use of the member fail to compile, while leaving out the second compiles and leaves the member
// at its default.
#define EDITOR_OPTIONS_TILE_GRID EDITOR_OPTION(bool, PaintOnlyFlat, "PaintOnlyFlat", true)
