// CMapLocator: a transform node that marks a position and orientation and is shown by a small helper model. Locators
// belong to the node that made them (smart props, lattices, navigation links): they cannot be copied, deleted or
// picked as objects of their own. Subclasses choose the model, its display scale and colour, and the scale mode.
#pragma once

#include <mapdoclib/transform/maptransform.h>

class CDravikModelInstance;
class CResourceNameTyped;
class Color;

class CMapLocator : public CMapTransform
{
	DECLARE_MAP_CLASS(CMapLocator, CMapTransform)

	// A locator destroyed while still registered lets its model instance go too.
	~CMapLocator() override;

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);

	// The model file a plain locator shows.
	static constexpr const char* DEFAULT_HELPER_MODEL = "models/editor/axis_helper_thick.zmdl";

	// Added operations -------------------------------------------------------------------------------------------------
	// Writes the helper model's name; false means that no model is shown.
	virtual bool GetHelperModel(CResourceNameTyped* out) const;
	virtual void GetDisplayScale(Vector* out) const;
	virtual void GetDisplayColor(Color* out) const;
	// True: the model is drawn only in views whose view record allows it.
	virtual bool DrawsOnlyInFlaggedViews() const { return false; }

	// Makes the model instance match GetHelperModel (subclasses call it when their choice changes).
	void RefreshHelperModel();
	CDravikModelInstance* GetHelperModelInstance() const { return m_pHelperModel; }
	void SetScaleMode(int32 mode) { m_nScaleMode = mode; }
	// The scaled local matrix with its axes multiplied by the display scale (how the model is drawn and picked).
	void GetHelperModelMatrix(matrix3x4_t& out) const;

	// Overrides -----------------------------------------------------------------------------------------------------
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* name) const override;
	bool CanBeCopied() const override { return false; }
	bool CanBeDeleted() const override { return false; }
	bool IsSelectableInViewport() const override { return false; }
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	bool IsShownInVisPreview() const override { return false; }
	bool IsAlwaysEditorOnly() const override { return true; }
	bool HasRenderableHelper() const override { return false; }
	int32 GetScaleMode() const override { return m_nScaleMode; }
	// One point of kind 2 at the origin.
	void CollectSnapPoints(MapSnapPointList_t* out) override;
	const char* GetDescription() const override { return "Locator"; }
	// The helper model's box times display scale and node scales; a point box without a model.
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	bool IsLocator() const override { return true; }
	// Locators are rebuilt by their owners: the history does not record them.
	bool CanRecordUndo() override { return false; }
	void Render(void* callbackContext, CToolRenderContext* context) override;
	void HitTest(CHitTestContext* context) override;

protected:
	void ReleaseHelperModel();

private:
	int32 m_nScaleMode = 0;
	CDravikModelInstance* m_pHelperModel = nullptr;
};
