// Locator child nodes of a smart prop: created, updated and removed after the evaluation reports its locator records,
// and written back into the node's stored locator adjustments when the designer moves or edits one.
#include <mapdoclib/smartprop/mapsmartprop.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <mapdoclib/smartprop/mapsmartproplocators.h>
#include <mapdoclib/transform/mapsmartproplocator.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <smartprops/smartproplocator.h>

namespace
{
constexpr const char kLocatorCreationFile[] = "mapsmartproplocators.cpp";

// Hash and equality for the maps keyed by locator identity. Both maps in UpdateLocatorNodes use
// the same pair, so a record and a child with equal keys meet.
struct LocatorKeyHash_t
{
	uint32 operator()(const SmartPropLocatorKey_t& key) const { return HashLocatorKey(key); }
};
struct LocatorKeyEqual_t
{
	bool operator()(const SmartPropLocatorKey_t& a, const SmartPropLocatorKey_t& b) const
	{
		return LocatorKeyEquals(a, b);
	}
};

SmartPropLocatorKey_t KeyOfChild(const CMapSmartPropLocator* child)
{
	const SmartPropLocatorIdentity_t& identity = child->GetIdentity();
	// An unset name becomes the empty string, in the same way as when an identity is filled from a
	// record.
	return MakeLocatorKey(identity.m_ElementPath, identity.m_Name.Get() ? identity.m_Name.Get() : "");
}

// The stored adjustment of a locator, or null.
SmartPropLocatorConfig_t* FindLocatorOverride(SmartPropConfiguration_t& configuration, const SmartPropLocatorKey_t& key)
{
	// The element is found by path, then its adjustments are searched in order by name, ignoring
	// case. The result points into the configuration's own list, so it must not be held across
	// changes to that list.
	SmartPropElementConfig_t* element = configuration.FindElementConfig(key.m_Path);
	if (!element)
		return nullptr;
	const char* name = key.m_Name.Get() ? key.m_Name.Get() : "";
	for (SmartPropLocatorConfig_t& config : element->m_LocatorConfigs)
	{
		if (config.m_LocatorName.IsEqual_FastCaseInsensitive(name))
			return &config;
	}
	return nullptr;
}

// The child's frame: origin, first scale, angles.
CTransform ChildTransform(const CMapSmartPropLocator* child)
{
	// The x scale is enough because UpdateLocatorNodes gives a child the same scale on all three
	// axes.
	return CTransform(child->GetOriginValue(), child->GetScalesValue().x, AnglesToQuaternion(child->GetAnglesValue()));
}
} // namespace

CTransform CMapSmartProp::GetLocatorFrame() const
{
	// Both the update of the children and the write-back take their frame from here; if they
	// differed, an untouched child would yield a non-zero adjustment.
	matrix3x4_t local;
	GetLocalMatrixScaled(local);
	return ComputeSmartPropNodeTransform(local);
}

void CMapSmartProp::UpdateLocatorNodes(bool updateOnly)
{
	// While this is set, OnLocatorNodeChanged returns at once, so the setters below are not taken
	// for edits by the designer. The function has no early return after this point, which is what
	// guarantees the reset at its end.
	m_bUpdatingLocators = true;

	// Wanted records by identity, the own instance's first, then the others' new ones, in that order.
	CUtlHashMap<SmartPropLocatorKey_t, int, LocatorKeyHash_t, LocatorKeyEqual_t> wantedIndex;
	CUtlVector<const SmartPropLocator_t*> wanted;
	const auto addRecords = [&](const CMapSmartPropInstance* instance) {
		if (!instance)
			return;
		for (const SmartPropLocator_t& record : instance->GetLocatorRecords())
		{
			// The first record of a key wins, so a record of the own instance takes precedence
			// over an equal one from another instance.
			if (wantedIndex.Find(record.m_Key) != wantedIndex.InvalidIndex())
				continue;
			wantedIndex.Insert(record.m_Key, wanted.Count());
			// The list holds pointers into the instances' record lists, which must therefore stay
			// unchanged until this function ends.
			wanted.AddToTail(&record);
		}
	};
	const CMapSmartPropInstance* own = GetOwnInstance();
	addRecords(own);
	for (const CMapSmartPropInstance* instance : m_Instances)
	{
		if (instance != own)
			addRecords(instance);
	}

	CMapDoc* doc = GetMapDoc();
	if (doc)
	{
		CUtlHashMap<SmartPropLocatorKey_t, CMapSmartPropLocator*, LocatorKeyHash_t, LocatorKeyEqual_t> existing;
		CUtlVector<CMapSmartPropLocator*> existingOrder;
		for (int32 i = 0; i < GetChildCount(); ++i)
		{
			CMapNode* child = GetChild(i);
			// The class check must come before the static_cast below, since a node's children may
			// be of other classes.
			if (!child || !child->IsKindOfMapClass("CMapSmartPropLocator"))
				continue;
			auto* locator = static_cast<CMapSmartPropLocator*>(child);
			const SmartPropLocatorKey_t key = KeyOfChild(locator);
			if (existing.Find(key) != existing.InvalidIndex())
				continue;
			existing.Insert(key, locator);
			existingOrder.AddToTail(locator);
		}

		// Computed once, as every locator of this pass hangs under the same node transform.
		const CTransform frame = GetLocatorFrame();
		for (const SmartPropLocator_t* record : wanted)
		{
			CMapSmartPropLocator* child = nullptr;
			bool created = false;
			const int found = existing.Find(record->m_Key);
			// An existing child is reused and updated in place; a new one is made just when the
			// caller allows creation.
			if (found != existing.InvalidIndex())
				child = existing.Element(found);
			else if (!updateOnly)
			{
				CMapNode* made =
					CMapSmartPropLocator::GetClassInfo().CreateNode(GetFileId(), kLocatorCreationFile, __LINE__);
				// A failed creation skips this record and lets the remaining ones go on.
				if (!made || !made->IsKindOfMapClass("CMapSmartPropLocator"))
					continue;
				child = static_cast<CMapSmartPropLocator*>(made);
				// The identity is what KeyOfChild reads on the next pass; without it the child
				// would not be matched to its record again.
				SmartPropLocatorIdentity_t identity;
				identity.m_ElementPath = record->m_Key.m_Path;
				identity.m_Name = record->m_Key.m_Name.Get() ? record->m_Key.m_Name.Get() : "";
				child->SetIdentity(identity);
				created = true;
			}
			if (!child)
				continue;

			// Null when nothing is stored for this locator; the state then comes from the record
			// alone.
			const SmartPropLocatorConfig_t* override = FindLocatorOverride(m_Configuration, record->m_Key);
			SmartPropLocatorChildState_t state;
			ComputeLocatorChildState(frame, *record, override, state);
			child->SetExtentsMin(state.m_vExtentsMin);
			child->SetExtentsMax(state.m_vExtentsMax);
			child->SetEditValue(state.m_flEditValue);
			child->SetDisplayScale(state.m_flDisplayScale);
			child->SetDisplayColor(state.m_DisplayColor);
			child->SetLimitMin(state.m_flLimitMin);
			child->SetLimitMax(state.m_flLimitMax);
			const float scale = state.m_Transform.m_flScale;
			child->SetTransformComponents(state.m_Transform.m_vPosition, QuaternionToAngles(state.m_Transform.m_orientation),
				Vector(scale, scale, scale));
			child->SetKind(record->m_nKind, record->m_nFlags, state.m_flSnapAngle);
			// A new child joins the document after its state is complete, so it is never added
			// half filled.
			if (created)
				doc->AddObject(child, this);
		}

		if (!updateOnly)
		{
			// Children whose key no longer has a record are removed. The walk uses the collected
			// list and not child indices, so removals cannot shift it, and children created above
			// are not in it.
			for (CMapSmartPropLocator* child : existingOrder)
			{
				if (wantedIndex.Find(KeyOfChild(child)) == wantedIndex.InvalidIndex())
					doc->RemoveObject(child, 0);
			}
		}
	}

	m_bUpdatingLocators = false;
}

void CMapSmartProp::OnLocatorNodeChanged(CMapNode* node)
{
	// Changes made by UpdateLocatorNodes itself, changes in a transform mode other than 0 and
	// nodes of other classes are not written back.
	if (m_bUpdatingLocators || GetTransformMode() != 0 || !node || !node->IsKindOfMapClass("CMapSmartPropLocator"))
		return;
	const auto* child = static_cast<const CMapSmartPropLocator*>(node);
	const CMapSmartPropInstance* own = GetOwnInstance();
	if (!own)
		return;
	// The probe carries just the key that the record look-up is given.
	SmartPropLocator_t probe;
	probe.m_Key = KeyOfChild(child);
	SmartPropLocatorConfig_t* override = FindLocatorOverride(m_Configuration, probe.m_Key);
	const SmartPropLocator_t* record = own->FindLocatorRecord(probe);
	// The write-back fills an adjustment that already exists and creates none. It also needs a
	// record in the own instance, as the stored values are differences from that record.
	if (!override || !record)
		return;
	WriteLocatorChildToOverride(GetLocatorFrame(), *record, ChildTransform(child), child->GetExtentsMin(),
		child->GetExtentsMax(), child->GetEditValue(), *override);
	// Requested after the adjustment is written, so that the evaluation works from the new values.
	RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
}

bool CMapSmartProp::RemoveLocatorDelta(const CMapSmartPropLocator* locator)
{
	if (!locator)
		return false;
	const SmartPropLocatorIdentity_t& identity = locator->GetIdentity();
	SmartPropElementConfig_t* element = m_Configuration.FindElementConfig(identity.m_ElementPath);
	// Checked before removing, so a locator without a stored adjustment returns false and asks for
	// no update. The child node itself is not touched here.
	if (!element || !element->FindLocatorConfig(identity.m_Name.Get() ? identity.m_Name.Get() : ""))
		return false;
	element->RemoveLocatorConfig(identity.m_Name.Get() ? identity.m_Name.Get() : "");
	return RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
}
