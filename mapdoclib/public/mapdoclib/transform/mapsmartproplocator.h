// CMapSmartPropLocator: the handle through which a smart-prop parameter is edited in the viewport. The smart-prop
// node makes one per locator, sizer or rotator of its definition, gives it its identity, kind, flags and values, and
// reads them back when the user moves, turns, sizes or rotates it.
#pragma once

#include <mapdoclib/transform/maplocator.h>
#include <plinth0/color.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlstring.h>

struct CGameDataHelper;

enum SmartPropLocatorType_t : int32
{
	SMARTPROPLOCATOR_TYPE_NONE = 0,
	SMARTPROPLOCATOR_TYPE_LOCATOR = 1,
	SMARTPROPLOCATOR_TYPE_SIZER = 2,
	SMARTPROPLOCATOR_TYPE_ROTATOR = 3,
};

enum SmartPropLocatorFlags_t : uint32
{
	SMARTPROPLOCATOR_FLAG_SHOW_MODEL = 0x1,
	SMARTPROPLOCATOR_FLAG_MOVE = 0x2,
	SMARTPROPLOCATOR_FLAG_ROTATE = 0x4,
	SMARTPROPLOCATOR_FLAG_SCALE = 0x8,
	SMARTPROPLOCATOR_FLAG_HANDLE_MIN_X = 0x10,
	SMARTPROPLOCATOR_FLAG_HANDLE_MIN_Y = 0x20,
	SMARTPROPLOCATOR_FLAG_HANDLE_MIN_Z = 0x40,
	SMARTPROPLOCATOR_FLAG_HANDLE_MAX_X = 0x80,
	SMARTPROPLOCATOR_FLAG_HANDLE_MAX_Y = 0x100,
	SMARTPROPLOCATOR_FLAG_HANDLE_MAX_Z = 0x200,
	SMARTPROPLOCATOR_FLAG_SHOW_VALUE = 0x400,
	SMARTPROPLOCATOR_FLAG_HAS_LIMITS = 0x800,
	SMARTPROPLOCATOR_FLAG_SIZER_HANDLES = 0x3F0,
	SMARTPROPLOCATOR_FLAG_EDITS = 0xE,
};

// Which element of the smart-prop definition a locator edits: the element's path and the locator's name.
struct SmartPropLocatorIdentity_t
{
	CUtlIntString<int32, 6> m_ElementPath;
	CUtlString m_Name;
};

class CMapSmartPropLocator : public CMapLocator
{
	DECLARE_MAP_CLASS(CMapSmartPropLocator, CMapLocator)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	const CMapClassInfo* GetMapClassInfoForDisplay() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* name) const override;

	void OnConstruction() override;
	void OnDestruction() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapSmartPropLocator(CUtlVector<IBaseToolAttr*>* out);

	// Overrides of the node -------------------------------------------------------------------------------------
	bool ContributesToParentBounds() const override { return false; }
	// With none of the edit bits the locator is not shown for editing at all.
	bool HidesBaseNodeAttributes() const override { return (m_nFlags & SMARTPROPLOCATOR_FLAG_EDITS) == 0; }
	bool HidesOrigin() const override { return (m_nFlags & SMARTPROPLOCATOR_FLAG_MOVE) == 0; }
	bool HidesAngles() const override { return (m_nFlags & SMARTPROPLOCATOR_FLAG_ROTATE) == 0; }
	bool HidesUniformScale() const override { return (m_nFlags & SMARTPROPLOCATOR_FLAG_SCALE) == 0; }
	int32 GetTransformCapabilities(bool all) const override;
	int32 GetSmartPropFlags() const override { return 1; }
	// State 0 hands the locator to the smart prop above it, which takes its values.
	void SetSmartPropState(int32 state, void* argument) override;
	const char* GetDescription() const override;
	void RebuildHelpers(bool flags) override;

	// Overrides of the locator ----------------------------------------------------------------------------------
	bool GetHelperModel(CResourceNameTyped* out) const override;
	void GetDisplayScale(Vector* out) const override;
	bool DrawsOnlyInFlaggedViews() const override { return true; }

	// Called by the smart-prop node -----------------------------------------------------------------------------
	const SmartPropLocatorIdentity_t& GetIdentity() const { return m_Identity; }
	void SetIdentity(const SmartPropLocatorIdentity_t& identity);
	// Stores type, flags and snapping increment when any differs, then refreshes the model and the registration.
	void SetKind(int32 type, uint32 flags, float snappingIncrement);
	// The helper that sizers and rotators ask for (false for other types).
	bool BuildHelperRecord(CGameDataHelper* out) const;

	int32 GetLocatorType() const { return m_nType; }
	uint32 GetLocatorFlags() const { return m_nFlags; }
	const Color& GetDisplayColorValue() const { return m_DisplayColor; }
	float GetDisplayScaleValue() const { return m_flDisplayScale; }
	float GetSnappingIncrement() const { return m_flSnappingIncrement; }
	float GetEditValue() const { return m_flEditValue; }
	float GetLimitMin() const { return m_flLimitMin; }
	float GetLimitMax() const { return m_flLimitMax; }
	const Vector& GetExtentsMin() const { return m_vExtentsMin; }
	const Vector& GetExtentsMax() const { return m_vExtentsMax; }

	// The eight value setters (also behind the tool attributes of the same names).
	void SetExtentsMin(const Vector& value);
	void SetExtentsMax(const Vector& value);
	void SetEditValue(float value);
	void SetDisplayScale(float value);
	void SetDisplayColor(const Color& value);
	void SetSnappingIncrement(float value);
	void SetLimitMin(float value);
	void SetLimitMax(float value);

private:
	template <typename T>
	void SetValue(T& member, const T& value, const char* attributeName, bool redraw);

	SmartPropLocatorIdentity_t m_Identity;
	int32 m_nType = SMARTPROPLOCATOR_TYPE_NONE;
	uint32 m_nFlags = 0;
	Color m_DisplayColor{255, 255, 255, 255};
	float m_flDisplayScale = 1.0f;
	float m_flSnappingIncrement = 0.0f;
	float m_flEditValue = 0.0f;
	float m_flLimitMin = 0.0f;
	float m_flLimitMax = 0.0f;
	Vector m_vExtentsMin{0.0f, 0.0f, 0.0f};
	Vector m_vExtentsMax{0.0f, 0.0f, 0.0f};
	mutable CUtlString m_Description;
};
