// The group node and the weighted group: a group gathers nodes below one transform (moving it moves its children) and
// is shown as one selectable object; a weighted group adds the weight by which tile sets choose among alternatives.
#pragma once

#include <mapdoclib/nodes/mapnode.h>

class CMapGroup : public CMapNode
{
	DECLARE_MAP_CLASS(CMapGroup, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	void OnConstruction() override;
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	// With flag 0x40 the group's angles take the transformed angles first.
	void DoTransform(const VMatrix& m, int32 flags) override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapGroup(CUtlVector<IBaseToolAttr*>* out);
	bool IsGroup() const override { return true; }
	// A group without children is empty.
	bool IsValid() const override { return GetChildCount() > 0; }
	void GetSelectableChildren(CUtlVector<CMapNode*>* out) override;
	bool HasNoSelectableChildren() const override { return GetChildCount() == 0; }
	bool AddChild(CMapNode* child) override;
	// Always notifies.
	void RemoveChild(CMapNode* child, bool notify) override;
	bool AcceptsChild(const CMapNode* /*child*/) const override { return true; }
	// The group moves alone: its children stay where they are.
	void ApplyHelperOrigin(Vector& origin) override;
	void BakeTransform(const Vector& origin, const QAngle& angles, const Vector& scales) override;
	int32 GetDeformationMode() const override { return m_nDeformationMode; }
	// Only groups whose children merge pairwise, in order.
	bool CanMergeWith(CMapNode* other) const override;
	// The editor colour, while the process-wide group-colour switch is on.
	bool GetDrawColorOverride(Color* out) const override;
	const char* GetDescription() const override;

	// False when the flag is set; otherwise true unless other nodes target the group.
	bool SupportsTransformMode(int32 mode, bool flag) const;
	// Both placement setters, then the children move by the combined change.
	void SetOriginAndAngles(const Vector& origin, const QAngle& angles);
	// Values 2 and above are ignored; a change re-deforms the children that a deformer reaches through the group.
	void SetDeformationMode(int32 mode);
	// A random hue from two bands (saturation 0.6, value 0.75), opaque.
	void RandomizeEditorColor();
	// The lightmap resolution the group asks for when it is shown through instances (none by default).
	bool GetLightmapResolution(int32* out) const override;
	void SetLightmapResolution(int32 resolution) { m_nLightmapResolution = resolution; }
	void ClearLightmapResolution() { m_nLightmapResolution = -1; }
	Color GetGroupEditorColor() const { return m_EditorColor; }
	void SetGroupEditorColor(const Color& color) { m_EditorColor = color; }

	// The process-wide switch that lets groups draw in their editor colour (off by default).
	static void SetGroupColorsEnabled(bool enabled);
	static bool AreGroupColorsEnabled();

protected:
	// The group's construction steps, shared by the derived groups.
	void ConstructGroup();
	// Moves every child by the change from one placement of the group to another.
	void TransformChildrenByDelta(const matrix3x4_t& oldMatrix);

private:
	int32 m_nDeformationMode = MAPNODE_DEFORM_CHILDREN;
	Color m_EditorColor{0, 0, 0, 0};
	int32 m_nLightmapResolution = -1;
	mutable char m_szDescription[48] = {};
};

// A group with a selection probability, used by tile sets to choose among alternatives.
class CMapWeightedGroup : public CMapGroup
{
	DECLARE_MAP_CLASS(CMapWeightedGroup, CMapGroup)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	void OnConstruction() override;
	// Old files: an integer "selectionWeight" becomes the probability and goes.
	void Resolve() override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	const char* GetDescription() const override { return "Weighted Group"; }
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;

	float GetProbability() const { return m_flProbability; }
	// Negative weights become 0.
	void SetProbability(float probability);

private:
	float m_flProbability = 1.0f;
};

// The create functions: an element of the class's type in the file, kept only when it is of that type, with the
// creating site recorded. The caller adds the node to the document.
CMapGroup* CreateMapGroup(DmFileHandle_t file, const char* name, const char* sourceFile, int line);
CMapWeightedGroup* CreateMapWeightedGroup(DmFileHandle_t file, const char* name, const char* sourceFile, int line);

// Moves every child of the node rigidly by the matrix, in the node's space, turning turned children too; worlds below
// it and nodes that instances show stay.
void TransformChildren(CMapNode* node, const matrix3x4_t& delta);
// After the node's origin or angles changed from the old placement matrix: moves its children the same way as
// TransformChildren by the change to its current placement, and nothing when the placement is unchanged. The group
// and the entity carry their children so.
void TransformChildrenByPlacementChange(CMapNode* node, const matrix3x4_t& oldMatrix);

// Names the node classes of the instances folder that no other code names, so that they enter the class list.
void LinkInstanceFolderNodeClasses();
