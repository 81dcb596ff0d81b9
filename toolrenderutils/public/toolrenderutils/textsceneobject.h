// Text scene objects: one text in a tool view, its own container, never culled by bounds; drawn through the text
// layout service when one is connected (here none is, so texts are kept and not drawn).
#pragma once

#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/textlayout.h>
#include <toolrenderutils/toolsceneobjectcontainer.h>

#include <plinth0/utlstring.h>

class ISceneWorld;

// What a text object is made from: its parameters, then the text.
struct TextObjectCreateRecord_t
{
	TextSceneParams_t m_Params;
	CUtlString m_Text;
};

class ITextSceneObject : public IToolSceneObjectContainer
{
public:
	// Visible while flag bit 60 is clear; a change is reported to the scene system.
	virtual void SetVisible(bool visible) = 0;
	virtual bool IsVisible() const = 0;

protected:
	~ITextSceneObject() = default;
};

// Null for a null world or when the scene system gives no object (or there is none).
ITextSceneObject* CreateTextObject(ISceneWorld* world, const TextObjectCreateRecord_t& record, uint64 flags,
	uint32 layerToken);

class CTextSceneObject final : public CSceneObject, public ITextSceneObject
{
public:
	CTextSceneObject() = default;
	~CTextSceneObject() override = default;

	// The text object is its own container: it picks nothing and follows no node.
	void HitTest(CHitTestContext*, bool) override {}
	void UpdateTransform(const matrix3x4_t&) override {}
	void Release() override;
	void SetVisible(bool visible) override;
	bool IsVisible() const override { return (m_nFlags & SCENE_OBJECT_FLAG_HIDDEN) == 0; }

	const TextSceneParams_t& GetParams() const { return m_Params; }
	const char* GetText() const { return m_Text.Get(); }

	friend ITextSceneObject* CreateTextObject(ISceneWorld* world, const TextObjectCreateRecord_t& record, uint64 flags,
		uint32 layerToken);

private:
	TextSceneParams_t m_Params;
	CUtlString m_Text;
};

// The descriptor of text objects (one instance).
class CTextListSceneObjectDescriptor final : public ISceneObjectDesc
{
public:
	static CTextListSceneObjectDescriptor& Get();

	const char* GetName() const override { return "<unknown>"; }
	// Draws each text whose rectangle has a corner strictly inside the context's viewport (of non-zero height).
	void RenderObjects(IRenderContext* context, const SceneObjectDrawRecord_t* records, int count,
		const SceneViewData_t& view) override;
	void GenerateDrawRecord(CSceneObject* object, const SceneViewData_t& view,
		CUtlVector<SceneObjectDrawRecord_t>& drawList) override;
	void DeleteObject(CSceneObject* object) override;
	void UpdateBounds(CSceneObject*) override {}
	void CollectMaterials(CSceneObject*, CUtlVector<ResourceHandle_t>&, CUtlVector<uint16>&) override {}
	CSceneObject* CreateObject() override;
};
