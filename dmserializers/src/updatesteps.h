// The element update steps of the movie-object, session, model, preset and particle formats. Each takes one
// element from the update walk and returns false to stop the update of the file.
#pragma once

// Declares free functions with one shared signature, so a caller can keep them in a single table
// of function pointers. The element type is only named here, since a pointer needs no definition;
// code that looks inside an element must include the full class.
class CDmElement;

// An element that a step has nothing to do for must still give true, because false ends the update
// for the whole file and not just for that element.
bool UpdateV1_TimeAttributes(CDmElement* pElement);
bool UpdateV2_SelectionGroups(CDmElement* pElement);
bool UpdateV3_StereoControls(CDmElement* pElement);
bool UpdateV4_AnimationSetGroups(CDmElement* pElement);
bool UpdateV5_LightTransforms(CDmElement* pElement);
bool UpdateV6_TransformControlType(CDmElement* pElement);
bool UpdateV7_ModelJointList(CDmElement* pElement);
bool UpdateV8_ControlGroups(CDmElement* pElement);
bool UpdateV9_MultiLevelControls(CDmElement* pElement);
bool UpdateV10_ControlAttributeCleanup(CDmElement* pElement);
bool UpdateV11_DisplaySetsToAnimationSets(CDmElement* pElement);
bool UpdateV12_BookmarkSets(CDmElement* pElement);
bool UpdateV13_FlattenAnimationSetGroups(CDmElement* pElement);
bool UpdateV14_ConstraintBackReferences(CDmElement* pElement);
bool UpdateV15_VertexStreamNames(CDmElement* pElement);
bool UpdateV16_TransformControlPairs(CDmElement* pElement);
bool UpdateV17_ProceduralPresets(CDmElement* pElement);
bool UpdateV18_RemoveDisplaySets(CDmElement* pElement);
bool UpdateV19_ChannelsClipSkeleton(CDmElement* pElement);
bool UpdateV20_AnimationInfo(CDmElement* pElement);
bool UpdateV21_ModelAxisSystem(CDmElement* pElement);
// The number alone does not identify a step: 21 also occurs in UpdateV21_ModelAxisSystem and
// UpdateSessionV21_SnapshotExtension, each a separate function.
bool UpdateModelV21_AxisSystemAndExportTags(CDmElement* pElement);

// The numbers in this group have gaps, going from 15 straight to 19, so they cannot serve as
// consecutive indices.
bool UpdateSessionV15_SessionSettings(CDmElement* pElement);
bool UpdateSessionV19_GameParticleSystems(CDmElement* pElement);
bool UpdateSessionV20_LightHueSaturation(CDmElement* pElement);
bool UpdateSessionV21_SnapshotExtension(CDmElement* pElement);

bool UpdatePcfV1_OperatorNames(CDmElement* pElement);
