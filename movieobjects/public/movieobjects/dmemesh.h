// Meshes: vertex-data states (the bind state, the current state and further named base states), delta states added
// on top of a base state with a weight pair each, and face sets. The mesh owns its states and face sets.
#pragma once

#include <movieobjects/dmeshape.h>

class CDmeComponent;
class CDmeFaceSet;
class CDmeVertexData;
class CDmeVertexDeltaData;
class CUtlString;

class CDmeMesh : public CDmeShape
{
	DME_ELEMENT_CLASS(CDmeMesh, CDmeShape)

public:
	void OnConstruction() override;
	void OnDestruction() override;
	// Keeps both weight arrays as long as "deltaStates".
	void OnAttributeChanged(CDmAttribute* pAttribute) override;

	// Bounds of the current state.
	void GetBoundingSphere(Vec3D<float>& center, float& radius) const override;
	void GetBoundingBox(Vec3D<float>& min, Vec3D<float>& max) const override;
	// Bounds of the given vertex data (null: the current state), limited to a component's members when given one.
	void GetBoundingSphere(Vec3D<float>& center, float& radius, const CDmeVertexData* pData,
		const CDmeComponent* pComponent) const;
	void GetBoundingBox(Vec3D<float>& min, Vec3D<float>& max, const CDmeVertexData* pData,
		const CDmeComponent* pComponent) const;

	CDmeVertexData* GetBindBaseState() const;
	CDmeVertexData* GetCurrentBaseState() const;
	void SetBindBaseState(const CDmeVertexData* pData);
	int BaseStateCount() const;
	CDmeVertexData* GetBaseState(int index) const;
	// Names compare without regard to case; null when none.
	CDmeVertexData* FindBaseState(const char* name) const;
	CDmeVertexData* FindOrCreateBaseState(const char* name);
	// Points "currentState" at the base state of that name, or at nothing.
	void SetCurrentBaseState(const char* name);

	int DeltaStateCount() const;
	CDmeVertexDeltaData* GetDeltaState(int index) const;
	int AddDeltaState(const CDmeVertexDeltaData* pDelta);
	// With reordering allowed, a name whose "_"-separated parts are out of order also finds the state stored under
	// the sorted name.
	int FindDeltaStateIndex(const char* name, bool bAllowReorderedName = true) const;
	CDmeVertexDeltaData* FindDeltaState(const char* name, bool bAllowReorderedName = true) const;
	// which 0: "deltaStateWeights", 1: "deltaStateWeightsLagged"; the entry becomes (weight, weight).
	void SetDeltaStateWeight(int index, int which, float weight);
	// Weight pair of a delta state; (0, 0) outside the array.
	Vec2D<float> GetDeltaStateWeight(int index, int which) const;
	int DeltaStateWeightCount(int which) const;

	int FaceSetCount() const;
	CDmeFaceSet* GetFaceSet(int index) const;
	void AddFaceSet(const CDmeFaceSet* pFaceSet);

	// The polygon starting at index first of the face set's "faces" as triangles of vertex indices.
	void TriangulateFaceSetPolygon(const CDmeVertexData* pData, const CDmeFaceSet* pFaceSet, int first,
		CUtlVector<int>& indices) const;

	// The name with its "_"-separated parts in ascending byte order, empty parts dropped; a null name or one
	// without "_" comes back unchanged and out is not touched.
	static const char* SortDeltaStateName(CUtlString& out, const char* name);

private:
	const CDmeVertexData* BoundsData(const CDmeVertexData* pData) const;

	CDmElementVar<CDmeVertexData> m_BindState;
	CDmElementVar<CDmeVertexData> m_CurrentState;
	CDmElementArrayVar<CDmeVertexData> m_BaseStates;
	CDmElementArrayVar<CDmeVertexDeltaData> m_DeltaStates;
	CDmElementArrayVar<CDmeFaceSet> m_FaceSets;
	CDmArrayVar<Vec2D<float>> m_DeltaStateWeights[2];
};
