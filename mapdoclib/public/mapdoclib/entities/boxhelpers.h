// Small helper kinds: the thinkable base of helpers updated every frame, the axis-aligned box of an entity's size or
// of two box keys ("wirebox", "wirebox_local"), and the sequence list behind the choices of a sequence key.
#pragma once

#include <mapdoclib/entities/basehelper.h>
#include <plinth0/utlstring.h>

class CModelHelper;

// A helper that thinks every frame; every one in the process is in the think list, in order of construction.
class CThinkableHelper : public CBaseHelper
{
public:
	CThinkableHelper();
	~CThinkableHelper() override;

	virtual void Think(float seconds) = 0;

	// The helpers of the process-wide think list, in list order (replaces out's contents).
	static void GetThinkList(CUtlVector<CThinkableHelper*>* out);

private:
	friend void ThinkAllHelpers();
	// Drops the slots that destroyed helpers left, when they are many and no think run is walking the list.
	static void CompactThinkList();

	// This helper's slot in the think list, so that leaving it costs the same however long the list is.
	int m_nThinkSlot = -1;
};

// Calls Think on every thinkable helper in list order with the seconds since the previous run (0.1 the first time);
// a helper destroyed during the run is not visited.
void ThinkAllHelpers();
// Forgets the time of the previous run (the next run passes 0.1 again).
void ResetThinkAllHelpersClock();

class CAlignedBoxHelper : public CBaseHelper
{
public:
	enum Mode_t : int32
	{
		MODE_KEYED = 0,
		MODE_DISPLAY_BOUNDS = 1,
		MODE_FIXED = 2,
	};

	// A box whose corners come from two keys of the owner: absolute positions when worldSpace, else offsets from the
	// owner's origin.
	CAlignedBoxHelper(const char* minKey, const char* maxKey, bool worldSpace);
	// A fixed box (offsets from the owner's origin).
	static CAlignedBoxHelper* CreateFixed(const Vector& mins, const Vector& maxs);
	// A box over the owner's display bounds.
	static CAlignedBoxHelper* CreateDisplayBounds();

	void UpdateRenderData(CToolRenderContext* context) override;
	void Render(CToolRenderContext* context) override;
	void OnAddedToDocument(CMapDoc* doc) override;
	void OnKeyValueChanged(const char* key, const char* value) override;
	bool ReplacesDefaultBox() const override { return !m_bKeyed; }
	bool HiddenByGameObjectsOnly() const override { return true; }
	int32 GetTransformCapabilities() const override { return 3; }
	void AddToBounds(BoundingBox_t& fullExtent, BoundingBox_t& worldBounds, BoundingBox_t& localBounds,
		BoundingBox_t& displayBounds) override;

	bool IsKeyed() const { return m_bKeyed; }
	bool IsWorldSpace() const { return m_bWorldSpace; }
	int32 GetMode() const { return m_nMode; }
	const char* GetMinKeyName() const { return m_szMinKey; }
	const char* GetMaxKeyName() const { return m_szMaxKey; }
	const Vector& GetMins() const { return m_vMins; }
	const Vector& GetMaxs() const { return m_vMaxs; }
	// The corners in world space as drawn.
	void GetWorldCorners(Vector* mins, Vector* maxs) const;

private:
	CAlignedBoxHelper() = default;
	// The selection pass: the box and its pick body in pass 5, the owner's overlay outline in pass 6.
	void RenderSelection(CToolRenderContext* context, CMapNode* owner, const Vector& mins, const Vector& maxs,
		Color color, int pass);

	bool m_bKeyed = false;
	bool m_bWorldSpace = false;
	char m_szMinKey[32] = {};
	char m_szMaxKey[32] = {};
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	int32 m_nMode = MODE_FIXED;
};

// One choice of a sequence key.
struct SequenceChoice_t
{
	CUtlString m_Value;
	CUtlString m_Display;
	CUtlString m_Extra1;
	CUtlString m_Extra2;
	uint64 m_nData = 0;
	int32 m_nA = 0;
	int32 m_nB = 0;
};

// The sequence names of a model, as the sequence list needs them (the model helper's model answers).
class ISequenceNameSource
{
public:
	virtual int GetSequenceCount() const = 0;
	// Null for a missing sequence.
	virtual const char* GetSequenceName(int index) const = 0;
	// Either exclusion flag set leaves the sequence out.
	virtual bool IsSequenceExcluded(int index) const = 0;
	virtual int GetSequenceExtraNameCount(int index) const = 0;
	virtual const char* GetSequenceExtraName(int index, int extra) const = 0;

protected:
	~ISequenceNameSource() = default;
};

// The unique sequence names of a model (names starting with "@" and excluded sequences left out).
void CollectModelSequenceNames(const ISequenceNameSource* model, CUtlVector<CUtlString>* names);
// One choice per sequence name; nothing for a null list or model.
void ListModelSequences(const ISequenceNameSource* model, CUtlVector<SequenceChoice_t>* list);

class CSequenceListHelper : public CBaseHelper
{
public:
	enum ListKind_t : int32
	{
		LIST_MODEL = 0,
		LIST_ENTITIES = 1,
	};

	CSequenceListHelper(int32 kind, const char* keyName);

	bool ReplacesDefaultBox() const override { return false; }

	void GetSequenceNames(CUtlVector<SequenceChoice_t>* list);
	int32 GetListKind() const { return m_nListKind; }
	const char* GetKeyName() const { return m_KeyName.Get() ? m_KeyName.Get() : ""; }

private:
	int32 m_nListKind = LIST_MODEL;
	CUtlString m_KeyName;
};

// Where the sequence list finds models: by "zmdl" resource name, and the model of an entity's first model helper.
// Without one installed, the tool resource system and the entities' model helpers answer.
class ISequenceModelResolver
{
public:
	// A loaded model held until ReleaseModel; null when the name gives none.
	virtual const ISequenceNameSource* AcquireModel(const char* resourceName) = 0;
	virtual void ReleaseModel(const ISequenceNameSource* model) = 0;
	virtual const ISequenceNameSource* GetEntityModel(CMapNode* entity) = 0;

protected:
	~ISequenceModelResolver() = default;
};
void SetSequenceModelResolver(ISequenceModelResolver* resolver);

// The create functions of "wirebox"/"wirebox_local" and "sequenceList".
CBaseHelper* CreateWireBoxHelper(const CGameDataHelper* declaration, CMapNode* owner);
CBaseHelper* CreateSequenceListHelper(const CGameDataHelper* declaration, CMapNode* owner);

// The registry of custom-command providers of keys' "attr_custom_commands"; none is registered, so null.
class IAttrCustomCommandProvider;
IAttrCustomCommandProvider* FindAttrCustomCommandProvider(const char* name);
