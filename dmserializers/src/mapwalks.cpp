// The element walks and visitors of the map document update, and the helpers its steps share.
#include "mapupdate.h"

#include <plinth0/logging.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// Pushes the elements an element refers to so that they pop in attribute order (newest attribute first, array
// entries by index).
void PushReferences(const CDmElement* pElement, std::vector<DmElementHandle_t>& stack, bool bChildrenOnly)
{
	// The stack may already hold elements of earlier levels, so the start of this call's own
	// entries is remembered and the reversal below leaves the older ones in place.
	const size_t first = stack.size();
	if (bChildrenOnly)
	{
		if (const CDmAttribute* pChildren = FindTypedAttribute(pElement, "children", AT_ELEMENT_ARRAY))
			for (const DmElementHandle_t h : pChildren->ArrayStorage<DmElementHandle_t>())
				stack.push_back(h);
	}
	else
	{
		for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		{
			if (pAttr->GetType() == AT_ELEMENT)
				stack.push_back(pAttr->GetValue<DmElementHandle_t>());
			else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
				for (const DmElementHandle_t h : pAttr->ArrayStorage<DmElementHandle_t>())
					stack.push_back(h);
		}
	}
	// The stack pops from its end, so the new entries are turned round: array entries a, b, c are
	// pushed in that order, become c, b, a, and a is entered first. The visitors that keep the
	// last match depend on this order.
	std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
}

void Visit(CDmElement* pStart, IElementVisitor& visitor, bool bChildrenOnly)
{
	// A visitor that answers false only stops the walk from going on through this element. What
	// lies below it is still entered when another element also leads there.
	WalkEachOnce(pStart, [&](CDmElement* pElement, std::vector<DmElementHandle_t>& stack) {
		if (visitor.VisitElement(pElement))
			PushReferences(pElement, stack, bChildrenOnly);
	});
}
} // namespace

void VisitElementChildren(CDmElement* pElement, IElementVisitor& visitor)
{
	Visit(pElement, visitor, true);
}

void VisitElementGraph(CDmElement* pElement, IElementVisitor& visitor)
{
	Visit(pElement, visitor, false);
}

// Types are compared without regard to case. The pushes are not reversed as in PushReferences,
// because each element is renamed on its own and the order makes no difference.
void RenameElementTypeRecursive(CDmElement* pStart, const char* oldType, const char* newType)
{
	WalkEachOnce(pStart, [&](CDmElement* pElement, std::vector<DmElementHandle_t>& stack) {
		if (Z_stricmp_fast(pElement->GetTypeString(), oldType) == 0)
			pElement->SetType(newType);
		// Noting whether there is an element array at all saves the look-up by name for elements
		// that have none.
		bool bHasArray = false;
		for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		{
			if (pAttr->GetType() == AT_ELEMENT)
				stack.push_back(pAttr->GetValue<DmElementHandle_t>());
			else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
				bHasArray = true;
		}
		// Only "children" is followed among the element arrays.
		if (bHasArray)
			if (const CDmAttribute* pChildren = FindTypedAttribute(pElement, "children", AT_ELEMENT_ARRAY))
				for (const DmElementHandle_t child : pChildren->ArrayStorage<DmElementHandle_t>())
					stack.push_back(child);
	});
}

// Only references are taken away: the start element stays even if it has the type itself. A
// matching element is not entered through the reference that is dropped, so what hangs only below
// it is not walked.
void RemoveReferencesToElementType(CDmElement* pStart, CUtlSymbolLarge typeSymbol)
{
	WalkEachOnce(pStart, [&](CDmElement* pElement, std::vector<DmElementHandle_t>& stack) {
		for (CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr;)
		{
			// The next attribute is fetched first, because pAttr may be removed below and could
			// then no longer lead on to it.
			CDmAttribute* pNext = pAttr->NextAttribute();
			if (pAttr->GetType() == AT_ELEMENT)
			{
				const CDmElement* pChild = ResolveElement(pAttr->GetValue<DmElementHandle_t>());
				// A handle that resolves to no element is neither removed nor followed.
				if (pChild && pChild->GetType() == typeSymbol)
					pElement->RemoveAttributeByPtr(pAttr);
				else if (pChild)
					stack.push_back(pChild->GetHandle());
			}
			else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
			{
				CDmElementArrayRef array(pAttr);
				// Counting down keeps the indices still to come valid: with entries A, X, X, B,
				// removing index 2 leaves the other X at index 1, where the next turn looks.
				for (int i = array.Count() - 1; i >= 0; --i)
				{
					const CDmElement* pChild = ResolveElement(array[i]);
					if (pChild && pChild->GetType() == typeSymbol)
						array.Remove(i);
					else if (pChild)
						stack.push_back(pChild->GetHandle());
				}
			}
			pAttr = pNext;
		}
	});
}

bool FindByTypeVisitor::VisitElement(CDmElement* pElement)
{
	// Matches are added to the caller's list, which is not emptied first. The walk goes on below a
	// match, so nested elements of the type are found too.
	if (pElement->GetType() == m_Type)
		m_pOut->AddToTail(pElement);
	return true;
}

bool CElementVisitor_DmeMeshFinder::VisitElement(CDmElement* pElement)
{
	if (Z_stricmp_fast(pElement->GetTypeString(), "dmemesh") != 0)
		return true;
	m_Meshes.AddToTail(pElement);
	// The walk does not look inside a mesh, so a mesh referred to only from within another one is
	// not collected.
	return false;
}

namespace
{
const CDmInternedName s_MapEntity("CMapEntity");
}

bool CElementVisitor_OrraLightFinder::VisitElement(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_MapEntity))
		return true;
	if (const CDmElement* pKeys = GetEntityKeys(pElement))
	{
		// If several global lights exist, the last one in walk order stays, while every light info
		// is gathered. Both members hold the entity itself, not its key element.
		if (IsClass(pKeys, "env_global_light"))
			m_pGlobalLight = pElement;
		else if (IsClass(pKeys, "ent_orra_lightinfo"))
			m_LightInfos.AddToTail(pElement);
	}
	return true;
}

bool CElementVisitor_LightEnvironment::VisitElement(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_MapEntity))
		return true;
	if (CDmElement* pKeys = GetEntityKeys(pElement))
	{
		// Unlike the finder above, this one keeps the key elements. The last match in walk order
		// wins, and a member stays null when its class does not occur.
		if (IsClass(pKeys, "light_directional"))
			m_pDirectionalKeys = pKeys;
		else if (IsClass(pKeys, "light_sky"))
			m_pSkyKeys = pKeys;
	}
	return true;
}

void FormatString64(char (&buf)[64], const char* format, ...)
{
	va_list args;
	va_start(args, format);
	// The parameter is a reference to an array, so sizeof gives the full 64. With a plain pointer
	// it would give the size of the pointer.
	Z_vsnprintf(buf, sizeof(buf), format, args);
	va_end(args);
}

namespace
{
// Positions that weld lie less than 0.035 apart on each axis (a float squared distance below 0.001), so with cells
// of 0.04 they sit in the same or in neighbouring cells, and a position is compared only with the ones around it
// instead of with every later one.
constexpr double WELD_CELL_SIZE = 0.04;
// The limit keeps the cast to int64 in range, as a large float divided by the cell size goes far
// beyond it, and leaves room for the step of one to a neighbouring cell.
constexpr int64 WELD_CELL_LIMIT = int64(1) << 60;

struct WeldCell_t
{
	int64 x, y, z;
	bool operator==(const WeldCell_t&) const = default;
};

struct WeldCellHash_t
{
	// Two cells with the same hash are still told apart by operator==, so a collision costs time
	// only. The arithmetic is unsigned and may wrap.
	size_t operator()(const WeldCell_t& c) const
	{
		uint64 h = static_cast<uint64>(c.x) * 0x9E3779B97F4A7C15ull;
		h ^= static_cast<uint64>(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
		h ^= static_cast<uint64>(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
		return static_cast<size_t>(h);
	}
};

// Far-out coordinates share the outermost cells: a crowded cell costs time, never a missed weld.
int64 WeldCellIndex(float v)
{
	// Rounding down gives all cells below the limit the same width, also across zero: 0.05 falls
	// in cell 1, 0.01 in cell 0 and -0.01 in cell -1. Only finite values may come here, since a
	// NaN would pass the clamp and its cast is undefined.
	const double cell = std::floor(static_cast<double>(v) / WELD_CELL_SIZE);
	const double limit = static_cast<double>(WELD_CELL_LIMIT);
	return static_cast<int64>(std::clamp(cell, -limit, limit));
}

WeldCell_t WeldCellOf(const Vector& v)
{
	return WeldCell_t{WeldCellIndex(v.x), WeldCellIndex(v.y), WeldCellIndex(v.z)};
}
} // namespace

// Each position not yet welded starts a group and takes in the later ones near it. With x at 0,
// 0.03 and 0.06, the second joins the first (0.0009 is below 0.001), but the third starts its own
// group, because it is measured from 0 and not from 0.03. Two positions stay, and indices 0, 1, 2
// become 0, 0, 1.
void WeldPositions(CDmArrayRef<Vector>& positions, CDmArrayRef<int>& indices)
{
	const int count = positions.Count();
	std::vector<Vector> points(static_cast<size_t>(count));
	std::unordered_map<WeldCell_t, std::vector<int>, WeldCellHash_t> cells;
	for (int i = 0; i < count; ++i)
	{
		const Vector& p = points[static_cast<size_t>(i)] = positions[i];
		// A coordinate that is no finite number welds with nothing: its differences are never below the distance.
		if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
			cells[WeldCellOf(p)].push_back(i);
	}
	// For each old position this holds its index in the kept list, or -1 while it belongs to no
	// group.
	std::vector<int> remap(static_cast<size_t>(count), -1);
	CUtlVector<Vector> kept;
	for (int i = 0; i < count; ++i)
	{
		if (remap[static_cast<size_t>(i)] != -1)
			continue;
		const int j = kept.Count();
		const Vector first = points[static_cast<size_t>(i)];
		kept.AddToTail(first);
		remap[static_cast<size_t>(i)] = j;
		if (!(std::isfinite(first.x) && std::isfinite(first.y) && std::isfinite(first.z)))
			continue;
		const WeldCell_t home = WeldCellOf(first);
		for (int64 dx = -1; dx <= 1; ++dx)
			for (int64 dy = -1; dy <= 1; ++dy)
				for (int64 dz = -1; dz <= 1; ++dz)
				{
					const auto it = cells.find(WeldCell_t{home.x + dx, home.y + dy, home.z + dz});
					if (it == cells.end())
						continue;
					// Every position still unwelded comes after i; welded ones leave the cell's list.
					std::vector<int>& members = it->second;
					// The list is packed in place: remaining never runs ahead of the entry being
					// read, so no unread member is overwritten. Position i itself also drops out
					// here, as its remap entry is already set.
					size_t remaining = 0;
					for (const int m : members)
					{
						if (remap[static_cast<size_t>(m)] != -1)
							continue;
						if ((points[static_cast<size_t>(m)] - first).LengthSqr() < 0.001f)
						{
							remap[static_cast<size_t>(m)] = j;
							continue;
						}
						members[remaining++] = m;
					}
					members.resize(remaining);
				}
	}
	positions.CopyArray(kept.Base(), kept.Count());
	for (int k = 0; k < indices.Count(); ++k)
	{
		// The index refers to the old list, so it is checked against count, the length before
		// welding, although positions is already the shorter list.
		const int old = indices[k];
		// Indices outside the position list come from a damaged file: they are left as they are.
		if (old >= 0 && old < count)
			indices.Set(k, remap[static_cast<size_t>(old)]);
	}
}

CDmElement* GetEntityKeys(const CDmElement* pNode)
{
	return ReadElement(pNode, "entity_properties");
}

CDmElement* GetOrCreateEntityProperties(CDmElement* pEntity)
{
	if (CDmElement* pKeys = GetEntityKeys(pEntity))
		return pKeys;
	const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "EditGameClassProps", pEntity->GetFileId());
	CDmElement* pKeys = ResolveElement(h);
	// The new element takes over its entity's pass mark, by which the update walk tells the
	// elements it has visited.
	if (pKeys)
		CopyPassMark(pKeys, pEntity);
	// If no element could be created, the attribute is still written, with the invalid handle, and
	// the caller gets null.
	pEntity->SetValue<DmElementHandle_t>("entity_properties", pKeys ? h : DMELEMENT_HANDLE_INVALID);
	return pKeys;
}

const char* GetKeyText(const CDmElement* pKeys, const char* name)
{
	return ReadString(pKeys, name);
}

float GetStringValueAsFloat(const CDmElement* pElement, const char* name, float defaultValue)
{
	const char* text = GetKeyText(pElement, name);
	// A missing key, an empty text and a key of another type all give the default.
	return text && *text ? Z_StringToFloat32(text, defaultValue) : defaultValue;
}

int GetStringValueAsInt(const CDmElement* pElement, const char* name, int defaultValue)
{
	const char* text = GetKeyText(pElement, name);
	return text && *text ? Z_StringToInt32(text, defaultValue) : defaultValue;
}

void SetKeyText(CDmElement* pElement, const char* name, const char* text)
{
	pElement->SetValue<CUtlSymbolLarge>(name, g_pDataModel->GetSymbol(text ? text : ""));
}

bool IsClass(const CDmElement* pKeys, const char* className)
{
	const char* text = GetKeyText(pKeys, "classname");
	// Without a classname key the answer is false for every class.
	return text && Z_stricmp_fast(text, className) == 0;
}

CDmAttribute* FindTypedAttribute(const CDmElement* pElement, const char* name, int typeId)
{
	CDmAttribute* pAttr = pElement ? pElement->FindAttribute(name) : nullptr;
	return pAttr && pAttr->GetType() == typeId ? pAttr : nullptr;
}
