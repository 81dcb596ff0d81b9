// A tile-mesh face as a tool-attribute root of its own, so a property editor can show and edit one face the way it
// edits a node. A face exposes one attribute, "tintColor"; writing it records no undo and sends no event: the new
// colour simply reaches the face's placed tiles (face tint times the tile mesh's colour).
#pragma once

#include <toolattributes/toolattraccess.h>
#include <toolattributes/toolattrinterfaces.h>

class CTileMeshFace;

// Instances name a face by the token of this class name; any other token addresses no face.
constexpr const char* kTileMeshFaceToolAttrType = "CTileMeshFace";

// The face records are owned by their manager; the tool attributes reach them through the instance's object.
template <>
struct ToolAttrOwnerTraits<CTileMeshFace>
{
	static const char* TypeName() { return kTileMeshFaceToolAttrType; }
	static const char* ClassName() { return kTileMeshFaceToolAttrType; }
	static CTileMeshFace* FromObject(void* object) { return static_cast<CTileMeshFace*>(object); }
};

// The attributes of a face, built once on first use and shared by all faces.
void GetAttributeTable_CTileMeshFace(CUtlVector<IBaseToolAttr*>* out);
// The class's table: answers the face attributes for an instance carrying the face token, nothing otherwise.
IToolAttr_Table* GetTileMeshFaceToolAttrTable();
// The notify root of faces: it reacts to nothing.
IToolAttrNotifyRoot* GetTileMeshFaceNotifyRoot();
// An instance addressing the face (the entry point for an editor of faces).
HToolAttrTableInstance MakeTileMeshFaceToolAttrInstance(CTileMeshFace* face);
