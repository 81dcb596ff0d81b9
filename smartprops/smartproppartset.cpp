/*
 * Holds a set of placed model parts along with the lists they share: resource names, lattice
 * deformers, material override tables and material tint tables. A part stores only indices into
 * those lists and reaches them through its owner pointer, so copying or loading a set has to point
 * the owners at the new set. Parts are added with indices from the matching Add calls, placed
 * under a parent as a matrix or a transform, and moved in bulk by Transform. Optional per-part
 * settings live in a key table and fall back to defaults when absent. The second half writes and
 * reads the set, and attribute-table entries, as KeyValues3 through transfer contexts.
 */
#include <smartprops/smartproppartset.h>

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/kv3vectorreaders.h>
#include <mathlib/latticedeformcontext.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <smartprops/smartpropconfiguration.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <xmmintrin.h>

namespace
{
// Names looked up inside a part's m_Keys table, apart from kClassName, which is looked up one
// level deeper, inside the entityKeys table.
const KV3MemberName_t kCastShadows("castShadows");
const KV3MemberName_t kMaterialGroup("materialGroup");
const KV3MemberName_t kLodLevel("lodLevel");
const KV3MemberName_t kSurfaceOverride("surfacePropertyOverride");
const KV3MemberName_t kEntityKeys("entityKeys");
const KV3MemberName_t kEntitySpawnFlags("entitySpawnFlags");
const KV3MemberName_t kClassName("classname");

const CResourceNameTyped& EmptyName()
{
	// A function-local static, so callers can return a reference to it that outlives the call.
	static const CResourceNameTyped empty;
	return empty;
}

// Gives null both for a missing member and for keys that aren't a table, so the getters below need
// just one test before using their default. The const_cast is there for the lookup; nothing is
// written.
const KeyValues3* FindKey(const KeyValues3& keys, const KV3MemberName_t& name)
{
	return keys.IsTable() ? const_cast<KeyValues3&>(keys).FindMemberNoHint(name) : nullptr;
}

// Compares the name hash and the type code, not the text, so the same name under two resource
// types counts as two different resources.
bool SameIdentity(const CResourceNameTyped& a, const CResourceNameTyped& b)
{
	return a.GetNameHash() == b.GetNameHash() && a.GetTypeCode() == b.GetTypeCode();
}

// Builds rotation and origin first, then multiplies only the 3x3 part by the uniform scale. The
// translation column must stay out of it: with scale 2 at x = 5 the axes double in length but the
// origin remains at 5.
matrix3x4_t MatrixOf(const CTransform& t)
{
	matrix3x4_t m;
	QuaternionOriginToMatrix(t.m_orientation, t.m_vPosition, m);
	if (t.m_flScale != 1.0f)
	{
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 3; ++c)
				m[r][c] *= t.m_flScale;
		}
	}
	return m;
}

constexpr const char* kDeformationModeNames[3] = {"NONE", "RIGID", "FULL"};
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Parts

const CResourceNameTyped& SmartPropPart_t::GetResourceName() const
{
	// An index of -1, which FindOrAddResourceName returns for an empty name, fails IsValidIndex
	// and ends here, as does a part without an owner.
	if (!owner || !owner->m_ResourceNames.IsValidIndex(m_nResourceNameIndex))
		return EmptyName();
	return owner->m_ResourceNames[m_nResourceNameIndex];
}

const CLatticeDeformer* SmartPropPart_t::GetDeformer() const { return owner ? owner->GetDeformer(m_nDeformerIndex) : nullptr; }

const SmartPropMaterialOverrideTable_t* SmartPropPart_t::GetMaterialOverrideTable() const
{
	return owner ? owner->GetMaterialOverrideTable(m_nMaterialOverrideTableIndex) : nullptr;
}

// Tint tables are keyed by index into the owner's m_ResourceNames, so the name is first turned
// into its index and that index is then looked up. Without a table or a known name, out is left as
// it was; a known name without a tint sets out to opaque white and still returns false. Callers
// should go by the return value.
bool SmartPropPart_t::GetTintForMaterial(const char* materialName, Color& out) const
{
	if (!owner || m_nMaterialTintTableIndex < 0 || m_nMaterialTintTableIndex >= owner->m_MaterialTintTables.Count())
		return false;
	CResourceNameTyped name;
	name.SetName(materialName ? materialName : "");
	int found = -1;
	for (int i = 0; i < owner->m_ResourceNames.Count() && found < 0; ++i)
	{
		// The loop condition stops at the first match. FindOrAddResourceName reuses an existing
		// entry, so names added through it have one index each.
		if (SameIdentity(owner->m_ResourceNames[i], name))
			found = i;
	}
	if (found < 0)
		return false;
	out = Color(255, 255, 255, 255);
	const CUtlHashMap<int32, Color>& table = owner->m_MaterialTintTables[m_nMaterialTintTableIndex].m_TintTable;
	const int slot = table.Find(found);
	if (slot < 0)
		return false;
	out = table.Element(slot);
	return true;
}

bool SmartPropPart_t::GetCastShadows() const
{
	const KeyValues3* v = FindKey(m_Keys, kCastShadows);
	// A part casts shadows unless its keys say otherwise.
	return v ? v->GetBool() : true;
}

const char* SmartPropPart_t::GetMaterialGroup() const
{
	const KeyValues3* v = FindKey(m_Keys, kMaterialGroup);
	return v ? v->GetString("") : "";
}

int32 SmartPropPart_t::GetLodLevel() const
{
	const KeyValues3* v = FindKey(m_Keys, kLodLevel);
	// -1 stands for no LOD level set in the keys.
	return v ? v->GetInt32() : -1;
}

const char* SmartPropPart_t::GetSurfacePropertyOverride() const
{
	const KeyValues3* v = FindKey(m_Keys, kSurfaceOverride);
	return v ? v->GetString("") : "";
}

// Two lookups, one inside the other: entityKeys in the part's keys, then classname in that table.
// A missing table, a missing name or a value that isn't a string all end in prop_static.
const char* SmartPropPart_t::GetEntityClassName() const
{
	const KeyValues3* keys = FindKey(m_Keys, kEntityKeys);
	const KeyValues3* name = keys ? FindKey(*keys, kClassName) : nullptr;
	return name && name->IsString() ? name->GetString("prop_static") : "prop_static";
}

const KeyValues3& SmartPropPart_t::GetEntityKeys() const
{
	const KeyValues3* keys = FindKey(m_Keys, kEntityKeys);
	// The fallback is a shared null value and doesn't belong to the part; use HasEntityKeys to
	// tell an absent member from one that is present but null.
	return keys ? *keys : KV3SharedNullValue();
}

const KeyValues3& SmartPropPart_t::GetEntitySpawnFlags() const
{
	const KeyValues3* flags = FindKey(m_Keys, kEntitySpawnFlags);
	return flags ? *flags : KV3SharedNullValue();
}

bool SmartPropPart_t::HasEntityKeys() const { return FindKey(m_Keys, kEntityKeys) != nullptr; }

KeyValues3* SmartPropPart_t::FindOrCreateEntityKeys()
{
	// Members can only be created in a table, so keys of another type are replaced by an empty
	// table and their former value is lost. The returned pointer refers to storage inside m_Keys.
	if (!m_Keys.IsTable())
		m_Keys.SetToEmptyTable();
	return m_Keys.FindOrCreateMember(kEntityKeys);
}

// Creates the keys table and the flag array on demand, then appends. Adding the same flag twice
// gives two entries, and a null name is stored as an empty string.
void SmartPropPart_t::AddEntitySpawnFlag(const char* name)
{
	if (!m_Keys.IsTable())
		m_Keys.SetToEmptyTable();
	KeyValues3* flags = m_Keys.FindOrCreateMember(kEntitySpawnFlags);
	if (!flags->IsArray())
		flags->SetToEmptyArray();
	flags->ArrayAddToTail()->SetString(name ? name : "", KV3_SUBTYPE_STRING);
}

namespace
{
// ConcatMatrices3x4 row by row in SSE with the very same operations in the same order, so the same matrix bit for bit:
// every entry is a0 * b0 + a1 * b1 + a2 * b2, and the translation column then adds a's translation. The other lanes add
// -0, which leaves every value (-0 included) as it is. Parts are placed by the thousand in every procedural pass.
void ConcatRows(const matrix3x4_t& a, const matrix3x4_t& b, matrix3x4_t& out)
{
	// b is read in full before the loop, and a is read only inside it, which together with the
	// late store lets out alias either input.
	const __m128 b0 = _mm_loadu_ps(b[0]);
	const __m128 b1 = _mm_loadu_ps(b[1]);
	const __m128 b2 = _mm_loadu_ps(b[2]);
	__m128 rows[3];
	for (int r = 0; r < 3; ++r)
	{
		__m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[r][0]), b0), _mm_mul_ps(_mm_set1_ps(a[r][1]), b1));
		sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a[r][2]), b2));
		rows[r] = _mm_add_ps(sum, _mm_setr_ps(-0.0f, -0.0f, -0.0f, a[r][3]));
	}
	// Stored only now: out may be a or b.
	for (int r = 0; r < 3; ++r)
		_mm_storeu_ps(out[r], rows[r]);
}
} // namespace

void SmartPropTransformMatrix(const CTransform& transform, matrix3x4_t& out)
{
	out = MatrixOf(transform);
}

// Split into an own-matrix step and a placing step, so that a caller placing many parts can
// compute the parent matrix once and keep own matrices for reuse.
void SmartPropPart_t::ComputeWorldMatrix(const CTransform& parent, const CLatticeDeformer* deformer, matrix3x4_t& out) const
{
	matrix3x4_t own;
	ComputeOwnMatrix(own);
	PlaceOwnMatrix(MatrixOf(parent), own, deformer, out);
}

void SmartPropPart_t::ComputeOwnMatrix(matrix3x4_t& out) const
{
	out = MatrixOf(m_Transform);
	// The per-axis scale comes after the uniform one, so the two multiply: uniform 2 with axis
	// scale (1, 1, 3) gives axis lengths 2, 2 and 6.
	ScaleMatrixAxes(m_vNonUniformScale, out);
}

void SmartPropPart_t::PlaceOwnMatrix(const matrix3x4_t& parent, const matrix3x4_t& own, const CLatticeDeformer* deformer,
	matrix3x4_t& out) const
{
	ConcatRows(parent, own, out);
	// The lattice acts on the already placed matrix, so this must follow the concatenation. Only
	// RIGID is handled here; for the other modes the deformer is ignored and out is the plain
	// product.
	if (deformer && m_nDeformationMode == SMARTPROP_DEFORMATION_RIGID)
	{
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		CLatticeDeformContext context(deformer, identity);
		out = context.DeformMatrix(out);
	}
}

// Gives the placement with scale kept apart: out holds rotation and position with a scale of 1,
// and outScale holds the combined scale per axis. It follows the same steps as PlaceOwnMatrix,
// including the RIGID-only deformation.
void SmartPropPart_t::ComputeWorldTransform(const CTransform& parent, const CLatticeDeformer* deformer, CTransform& out, Vector& outScale) const
{
	CTransform unscaled = m_Transform;
	// Dropping the part's own scale doesn't move it, because composition scales the child's
	// position by the parent's scale, not by the child's.
	unscaled.m_flScale = 1.0f;
	out = ComposeTransforms(parent, unscaled);
	if (deformer && m_nDeformationMode == SMARTPROP_DEFORMATION_RIGID)
	{
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		CLatticeDeformContext context(deformer, identity);
		out = context.DeformTransform(out);
	}
	// After composing, out still carries the parent's scale. It is reset here because outScale
	// already includes it and would otherwise be applied on top of it.
	out.m_flScale = 1.0f;
	const float s = m_Transform.m_flScale * parent.m_flScale;
	// With a part scale of 2, a parent scale of 3 and axis scale (1, 1, 0.5), s is 6 and outScale
	// is (6, 6, 3).
	outScale = Vector{m_vNonUniformScale.x * s, m_vNonUniformScale.y * s, m_vNonUniformScale.z * s};
}

// Works purely on indices: the material name gives its index in the owner's name list, the table
// maps that to a second index, and that one gives the replacement. An empty name means no
// replacement, so the caller keeps the original material.
const CResourceNameTyped& SmartPropMaterialOverrideTable_t::GetReplacementName(const char* materialName) const
{
	if (!owner)
		return EmptyName();
	CResourceNameTyped name;
	name.SetName(materialName ? materialName : "");
	for (int i = 0; i < owner->m_ResourceNames.Count(); ++i)
	{
		if (!SameIdentity(owner->m_ResourceNames[i], name))
			continue;
		const int slot = m_ReplacementTable.Find(i);
		if (slot < 0)
			return EmptyName();
		// The stored index is checked again, since a table read by Load can hold any number.
		const int32 replacement = m_ReplacementTable.Element(slot);
		return owner->m_ResourceNames.IsValidIndex(replacement) ? owner->m_ResourceNames[replacement] : EmptyName();
	}
	return EmptyName();
}

// ---------------------------------------------------------------------------------------------------------------
// The set

CSmartPropPartSet::CSmartPropPartSet() = default;

// Goes through assignment so that the owner pointers are redirected in one place.
CSmartPropPartSet::CSmartPropPartSet(const CSmartPropPartSet& other) { *this = other; }

CSmartPropPartSet& CSmartPropPartSet::operator=(const CSmartPropPartSet& other)
{
	if (this == &other)
		return *this;
	m_Deformers = other.m_Deformers;
	m_ResourceNames = other.m_ResourceNames;
	m_Parts = other.m_Parts;
	// The copied parts still point at the other set. Without this they would resolve their indices
	// there, and would dangle once that set is destroyed. The override tables need the same; tint
	// tables have no owner to set here.
	for (SmartPropPart_t& part : m_Parts)
		part.owner = this;
	m_MaterialOverrideTables = other.m_MaterialOverrideTables;
	for (SmartPropMaterialOverrideTable_t& table : m_MaterialOverrideTables)
		table.owner = this;
	m_MaterialTintTables = other.m_MaterialTintTables;
	return *this;
}

CSmartPropPartSet::~CSmartPropPartSet() = default;

// Clears the five lists together, because the parts and tables hold indices into the others. Purge
// also frees the memory, while RemoveAll keeps it for refilling.
void CSmartPropPartSet::Purge()
{
	m_Parts.Purge();
	m_ResourceNames.Purge();
	m_Deformers.Purge();
	m_MaterialOverrideTables.Purge();
	m_MaterialTintTables.Purge();
}

void CSmartPropPartSet::RemoveAll()
{
	m_Parts.RemoveAll();
	m_ResourceNames.RemoveAll();
	m_Deformers.RemoveAll();
	m_MaterialOverrideTables.RemoveAll();
	m_MaterialTintTables.RemoveAll();
}

// Appends a part that uses already created deformer and table entries; the indices are stored
// unchecked, and the getters treat an invalid one as none. The returned reference points into
// m_Parts, so a later AddPart that grows the vector can invalidate it.
SmartPropPart_t& CSmartPropPartSet::AddPart(const CResourceNameTyped& model, int32 deformerIndex, int32 overrideTableIndex,
	int32 tintTableIndex, int32 deformationMode)
{
	// When the set is full the caller gets scratchPart, so it can still write to the result
	// without a null test. Those writes don't reach m_Parts, the arguments are not applied, and
	// the model's name isn't added either.
	if (m_Parts.Count() >= SMARTPROP_MAX_PARTS)
		return scratchPart;
	const int32 resource = FindOrAddResourceName(model);
	SmartPropPart_t& part = m_Parts[m_Parts.AddToTail()];
	part.owner = this;
	part.m_nResourceNameIndex = resource;
	part.m_nDeformerIndex = deformerIndex;
	part.m_nMaterialOverrideTableIndex = overrideTableIndex;
	part.m_nMaterialTintTableIndex = tintTableIndex;
	part.m_nDeformationMode = deformationMode;
	return part;
}

// Gives equal names one shared index: adding A, B, A returns 0, 1, 0. Entries are appended and
// never reordered here, so indices held by parts and tables remain valid. A name that is empty or
// has no type code isn't stored and gives -1.
int32 CSmartPropPartSet::FindOrAddResourceName(const CResourceNameTyped& name)
{
	if (name.IsEmpty() || name.GetTypeCode() == 0)
		return -1;
	for (int i = 0; i < m_ResourceNames.Count(); ++i)
	{
		if (SameIdentity(m_ResourceNames[i], name))
			return i;
	}
	return m_ResourceNames.AddToTail(name);
}

int32 CSmartPropPartSet::AddDeformer(const CLatticeDeformer& deformer) { return m_Deformers.AddToTail(deformer); }

// Starts a new table, either empty or as a copy of an existing one, so a variant can add to
// inherited replacements without changing its source. An invalid copyFrom such as -1 gives an
// empty table.
int32 CSmartPropPartSet::AddMaterialOverrideTable(int32 copyFrom)
{
	SmartPropMaterialOverrideTable_t table;
	if (m_MaterialOverrideTables.IsValidIndex(copyFrom))
		table = m_MaterialOverrideTables[copyFrom];
	// Needed for a fresh table, whose GetReplacementName would otherwise find no name list to look
	// in.
	table.owner = this;
	return m_MaterialOverrideTables.AddToTail(table);
}

// Adds both names to the shared list as needed and maps one index to the other. A second call for
// the same replaced material overwrites the first.
void CSmartPropPartSet::SetMaterialReplacement(int32 table, const CResourceNameTyped& replaced, const CResourceNameTyped& replacement)
{
	if (!m_MaterialOverrideTables.IsValidIndex(table))
		return;
	const int32 from = FindOrAddResourceName(replaced);
	const int32 to = FindOrAddResourceName(replacement);
	m_MaterialOverrideTables[table].m_ReplacementTable.InsertOrReplace(from, to);
}

int32 CSmartPropPartSet::AddMaterialTintTable(int32 copyFrom)
{
	SmartPropMaterialTintTable_t table;
	if (m_MaterialTintTables.IsValidIndex(copyFrom))
		table = m_MaterialTintTables[copyFrom];
	return m_MaterialTintTables.AddToTail(table);
}

// Keyed by the same shared name index that GetTintForMaterial searches for, so the last color set
// for a material wins. An invalid table is ignored before the name is added.
void CSmartPropPartSet::SetMaterialTint(int32 table, const CResourceNameTyped& material, Color color)
{
	if (!m_MaterialTintTables.IsValidIndex(table))
		return;
	m_MaterialTintTables[table].m_TintTable.InsertOrReplace(FindOrAddResourceName(material), color);
}

SmartPropMaterialOverrideTable_t* CSmartPropPartSet::GetMaterialOverrideTable(int32 index)
{
	return m_MaterialOverrideTables.IsValidIndex(index) ? &m_MaterialOverrideTables[index] : nullptr;
}
const SmartPropMaterialOverrideTable_t* CSmartPropPartSet::GetMaterialOverrideTable(int32 index) const
{
	return m_MaterialOverrideTables.IsValidIndex(index) ? &m_MaterialOverrideTables[index] : nullptr;
}
SmartPropMaterialTintTable_t* CSmartPropPartSet::GetMaterialTintTable(int32 index)
{
	return m_MaterialTintTables.IsValidIndex(index) ? &m_MaterialTintTables[index] : nullptr;
}
const SmartPropMaterialTintTable_t* CSmartPropPartSet::GetMaterialTintTable(int32 index) const
{
	return m_MaterialTintTables.IsValidIndex(index) ? &m_MaterialTintTables[index] : nullptr;
}
CLatticeDeformer* CSmartPropPartSet::GetDeformer(int32 index) { return m_Deformers.IsValidIndex(index) ? &m_Deformers[index] : nullptr; }
const CLatticeDeformer* CSmartPropPartSet::GetDeformer(int32 index) const
{
	return m_Deformers.IsValidIndex(index) ? &m_Deformers[index] : nullptr;
}

namespace
{
// The parent's values, each in every lane, for composing four children at once.
struct ComposeParentLanes_t
{
	// Spreads the parent's values out once, so a whole pass over the parts can reuse them. The
	// negated x is kept ready for the two product rows that begin with a negative term.
	explicit ComposeParentLanes_t(const CTransform& parent)
		: m_PosX(_mm_set1_ps(parent.m_vPosition.x)), m_PosY(_mm_set1_ps(parent.m_vPosition.y)),
		  m_PosZ(_mm_set1_ps(parent.m_vPosition.z)), m_Scale(_mm_set1_ps(parent.m_flScale)),
		  m_QX(_mm_set1_ps(parent.m_orientation.x)), m_QY(_mm_set1_ps(parent.m_orientation.y)),
		  m_QZ(_mm_set1_ps(parent.m_orientation.z)), m_QW(_mm_set1_ps(parent.m_orientation.w)),
		  m_NegQX(_mm_set1_ps(-parent.m_orientation.x))
	{
	}
	__m128 m_PosX, m_PosY, m_PosZ, m_Scale, m_QX, m_QY, m_QZ, m_QW, m_NegQX;
};

// ComposeTransforms(parent, child) for four children, lane k holding child k: the same operations in the same order
// (rotation of the child's position, the hemisphere choice, the product and its normalisation, a zero length giving
// the identity), so the same bits, with four placements sharing each instruction.
void ComposeFourTransforms(const ComposeParentLanes_t& p, CTransform* const (&children)[4])
{
	// Each transform is two four-lane rows, (position, scale) and the quaternion; transposed, a lane per child.
	__m128 vx = _mm_loadu_ps(&children[0]->m_vPosition.x), vy = _mm_loadu_ps(&children[1]->m_vPosition.x);
	// These loads take four floats from the first position and orientation members, so they rely
	// on CTransform keeping scale right after the position and the quaternion as x, y, z, w. After
	// the transpose, vx holds the four x values and cs the four scales.
	__m128 vz = _mm_loadu_ps(&children[2]->m_vPosition.x), cs = _mm_loadu_ps(&children[3]->m_vPosition.x);
	_MM_TRANSPOSE4_PS(vx, vy, vz, cs);
	__m128 cx = _mm_loadu_ps(&children[0]->m_orientation.x), cy = _mm_loadu_ps(&children[1]->m_orientation.x);
	__m128 cz = _mm_loadu_ps(&children[2]->m_orientation.x), cw = _mm_loadu_ps(&children[3]->m_orientation.x);
	_MM_TRANSPOSE4_PS(cx, cy, cz, cw);

	// QuaternionRotate: t = u x v * 2, then v + t * w + u x t.
	const __m128 two = _mm_set1_ps(2.0f);
	const __m128 tx = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(p.m_QY, vz), _mm_mul_ps(p.m_QZ, vy)), two);
	const __m128 ty = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(p.m_QZ, vx), _mm_mul_ps(p.m_QX, vz)), two);
	const __m128 tz = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(p.m_QX, vy), _mm_mul_ps(p.m_QY, vx)), two);
	const __m128 rx = _mm_add_ps(_mm_add_ps(vx, _mm_mul_ps(tx, p.m_QW)),
		_mm_sub_ps(_mm_mul_ps(p.m_QY, tz), _mm_mul_ps(p.m_QZ, ty)));
	const __m128 ry = _mm_add_ps(_mm_add_ps(vy, _mm_mul_ps(ty, p.m_QW)),
		_mm_sub_ps(_mm_mul_ps(p.m_QZ, tx), _mm_mul_ps(p.m_QX, tz)));
	const __m128 rz = _mm_add_ps(_mm_add_ps(vz, _mm_mul_ps(tz, p.m_QW)),
		_mm_sub_ps(_mm_mul_ps(p.m_QX, ty), _mm_mul_ps(p.m_QY, tx)));
	__m128 ox = _mm_add_ps(p.m_PosX, _mm_mul_ps(rx, p.m_Scale));
	__m128 oy = _mm_add_ps(p.m_PosY, _mm_mul_ps(ry, p.m_Scale));
	__m128 oz = _mm_add_ps(p.m_PosZ, _mm_mul_ps(rz, p.m_Scale));
	__m128 os = _mm_mul_ps(p.m_Scale, cs);

	// The child's rotation turned into the parent's hemisphere where the difference is the longer.
	const auto dot = [](__m128 x, __m128 y, __m128 z, __m128 w) {
		return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)), _mm_mul_ps(w, w));
	};
	const __m128 sumDot = dot(_mm_add_ps(p.m_QX, cx), _mm_add_ps(p.m_QY, cy), _mm_add_ps(p.m_QZ, cz), _mm_add_ps(p.m_QW, cw));
	const __m128 diffDot = dot(_mm_sub_ps(p.m_QX, cx), _mm_sub_ps(p.m_QY, cy), _mm_sub_ps(p.m_QZ, cz), _mm_sub_ps(p.m_QW, cw));
	// The mask is just the sign bit, set in the lanes where the sum is shorter than the
	// difference, so the XOR below negates those quaternions. For parent (0, 0, 0, 1) and child
	// (0, 0, 0, -1) the sums are 0 and 4, so the child flips to (0, 0, 0, 1).
	const __m128 flip = _mm_and_ps(_mm_cmplt_ps(sumDot, diffDot), _mm_set1_ps(-0.0f));
	cx = _mm_xor_ps(cx, flip);
	cy = _mm_xor_ps(cy, flip);
	cz = _mm_xor_ps(cz, flip);
	cw = _mm_xor_ps(cw, flip);

	// QuaternionMultiply(parent, child).
	__m128 qx = _mm_add_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(p.m_QX, cw), _mm_mul_ps(p.m_QY, cz)), _mm_mul_ps(p.m_QZ, cy)),
		_mm_mul_ps(p.m_QW, cx));
	__m128 qy = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(p.m_NegQX, cz), _mm_mul_ps(p.m_QY, cw)), _mm_mul_ps(p.m_QZ, cx)),
		_mm_mul_ps(p.m_QW, cy));
	__m128 qz = _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(p.m_QX, cy), _mm_mul_ps(p.m_QY, cx)), _mm_mul_ps(p.m_QZ, cw)),
		_mm_mul_ps(p.m_QW, cz));
	__m128 qw = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(p.m_NegQX, cx), _mm_mul_ps(p.m_QY, cy)), _mm_mul_ps(p.m_QZ, cz)),
		_mm_mul_ps(p.m_QW, cw));

	// QuaternionNormalize: scaled by the reciprocal of the length; a zero length gives (0, 0, 0, 1).
	const __m128 length = _mm_sqrt_ps(dot(qx, qy, qz, qw));
	// Lanes of zero length divide by zero below and give NaN when multiplied. The mask clears
	// those results and puts 1 into w, which avoids a branch per lane.
	const __m128 zero = _mm_cmpeq_ps(length, _mm_setzero_ps());
	const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), length);
	qx = _mm_andnot_ps(zero, _mm_mul_ps(qx, inv));
	qy = _mm_andnot_ps(zero, _mm_mul_ps(qy, inv));
	qz = _mm_andnot_ps(zero, _mm_mul_ps(qz, inv));
	qw = _mm_or_ps(_mm_andnot_ps(zero, _mm_mul_ps(qw, inv)), _mm_and_ps(zero, _mm_set1_ps(1.0f)));

	_MM_TRANSPOSE4_PS(ox, oy, oz, os);
	_MM_TRANSPOSE4_PS(qx, qy, qz, qw);
	// After transposing back, each register holds one child: ox has position and scale for child
	// 0, oy for child 1, oz for child 2 and os for child 3.
	const __m128 rows[4][2] = {{ox, qx}, {oy, qy}, {oz, qz}, {os, qw}};
	for (int k = 0; k < 4; ++k)
	{
		_mm_storeu_ps(&children[k]->m_vPosition.x, rows[k][0]);
		_mm_storeu_ps(&children[k]->m_orientation.x, rows[k][1]);
	}
}
} // namespace

// Moves the whole set under a new parent. The deformers' lattices move along with the parts, so
// that a deformed part keeps its place within its lattice.
void CSmartPropPartSet::Transform(const CTransform& transform)
{
	for (CLatticeDeformer& deformer : m_Deformers)
		ApplyParentTransform(deformer.m_LocalToWorld, transform);
	// Every part moves under the same parent: four at a time in vector lanes, the rest one by one.
	const ComposeParentLanes_t parent(transform);
	const int count = m_Parts.Count();
	int i = 0;
	// With 10 parts this handles 0 to 3 and 4 to 7, and the loop after it takes 8 and 9. Both
	// paths must compute the same result, or a part's placement would depend on its position in
	// the list.
	for (; i + 4 <= count; i += 4)
	{
		CTransform* const children[4] = {&m_Parts[i].m_Transform, &m_Parts[i + 1].m_Transform,
			&m_Parts[i + 2].m_Transform, &m_Parts[i + 3].m_Transform};
		ComposeFourTransforms(parent, children);
	}
	for (; i < count; ++i)
		m_Parts[i].m_Transform = ComposeTransforms(transform, m_Parts[i].m_Transform);
}

// ---------------------------------------------------------------------------------------------------------------
// Stored form

int32 CastKV3ToDeformationMode(const KeyValues3& value, CKV3TransferLoadContext* context)
{
	switch (value.GetType())
	{
	case KV3_TYPE_STRING:
	{
		const char* text = value.GetString("");
		for (int32 i = 0; i < 3; ++i)
		{
			if (strcasecmp(text, kDeformationModeNames[i]) == 0)
				return i;
		}
		return SMARTPROP_DEFORMATION_FULL;
	}
	case KV3_TYPE_NULL:
		return SMARTPROP_DEFORMATION_NONE;
	default:
	{
		int32 out = 0;
		KV3ToInt32(context, value, &out);
		return out;
	}
	}
}

namespace
{
// Member names of the stored form, used for both saving and loading; changing one makes existing
// data lose that member on load.
const KV3MemberName_t kElementPath("m_ElementPath");
const KV3MemberName_t kResourceNameIndex("m_nResourceNameIndex");
const KV3MemberName_t kTransform("m_Transform");
const KV3MemberName_t kNonUniformScale("m_vNonUniformScale");
const KV3MemberName_t kTintColor("m_TintColor");
const KV3MemberName_t kKeys("m_Keys");
const KV3MemberName_t kDeformerIndex("m_nDeformerIndex");
const KV3MemberName_t kDeformationMode("m_nDeformationMode");
const KV3MemberName_t kOverrideTableIndex("m_nMaterialOverrideTableIndex");
const KV3MemberName_t kTintTableIndex("m_nMaterialTintTableIndex");
const KV3MemberName_t kDeformers("m_Deformers");
const KV3MemberName_t kResourceNames("m_ResourceNames");
const KV3MemberName_t kOverrideTables("m_MaterialOverrideTables");
const KV3MemberName_t kTintTables("m_MaterialTintTables");
const KV3MemberName_t kParts("m_Parts");
const KV3MemberName_t kReplacementTable("m_ReplacementTable");
const KV3MemberName_t kTintTable("m_TintTable");
const KV3MemberName_t kKey("key");
const KV3MemberName_t kPartValue("value");

// Writes the map as a table with the keys as decimal text. The keys are sorted first, so equal
// maps give the same output whatever their order in the hash map.
template <class V, class SaveValue>
void SaveIntMap(CKV3TransferSaveContext& context, KeyValues3& out, const CUtlHashMap<int32, V>& map, SaveValue&& saveValue)
{
	CUtlVector<int32> keys;
	for (int i = map.FirstIndex(); i >= 0; i = map.NextIndex(i))
		keys.AddToTail(map.Key(i));
	std::sort(keys.begin(), keys.end());
	out.SetToEmptyTable();
	for (int32 key : keys)
	{
		// The longest int32, -2147483648, takes 11 characters plus the terminator, so it fits.
		char text[16];
		Z_snprintf(text, sizeof(text), "%d", key);
		saveValue(*out.FindOrCreateMember(KV3MemberName_t(text)), map.Element(map.Find(key)));
	}
	// Fewer members than keys would mean that entries were lost on the way, so it is reported to
	// the context.
	if (out.GetMemberCount() != keys.Count())
		ReportTransferError(&context, "Only wrote %d (of %d) values when saving map!", out.GetMemberCount(), keys.Count());
}

// Replaces the map's content from either of two forms: an array of tables with key and value
// members, or the table SaveIntMap writes. Any other type, null included, leaves the map empty. If
// a key occurs twice, the later entry wins.
template <class V, class LoadValue>
void LoadIntMap(CKV3TransferLoadContext& context, const KeyValues3& in, CUtlHashMap<int32, V>& map, LoadValue&& loadValue)
{
	map.RemoveAll();
	KeyValues3& value = const_cast<KeyValues3&>(in);
	if (value.IsArray())
	{
		for (int i = 0; i < value.GetArrayElementCount(); ++i)
		{
			KeyValues3* element = value.GetArrayElement(i);
			KeyValues3* key = element->IsTable() ? element->FindMemberNoHint(kKey) : nullptr;
			KeyValues3* v = element->IsTable() ? element->FindMemberNoHint(kPartValue) : nullptr;
			// An incomplete array element is skipped before anything is pushed, so the path
			// remains balanced.
			if (!key || !v)
				continue;
			int32 k = 0;
			context.PushMemberPathText("<map_key>");
			KV3ToInt32(&context, *key, &k);
			context.PopMemberName();
			context.PushMemberPathText("<map_value>");
			const V loaded = loadValue(*v);
			context.PopMemberName();
			map.InsertOrReplace(k, loaded);
		}
	}
	else if (value.IsTable())
	{
		for (int i = 0; i < value.GetMemberCount(); ++i)
		{
			// Member names are text, so each is wrapped in a string value and goes through the
			// same integer conversion as the array form: the name "12" becomes key 12.
			KeyValues3 keyText;
			keyText.SetString(value.GetMemberNameText(i), KV3_SUBTYPE_STRING);
			int32 k = 0;
			context.PushMemberPathText("<map_key>");
			KV3ToInt32(&context, keyText, &k);
			context.PopMemberName();
			context.PushMemberPathText("<map_value>");
			const V loaded = loadValue(*value.GetMember(i));
			context.PopMemberName();
			map.InsertOrReplace(k, loaded);
		}
	}
}

// Runs body on array element i pushed on the value stack, within the depth limit.
template <class Body>
void LoadArray(CKV3TransferLoadContext& context, const KV3MemberName_t& name, Body&& body, int* outCount)
{
	bool pushed = false;
	const KeyValues3* value = context.BeginMember(name, nullptr, &pushed);
	KeyValues3& array = const_cast<KeyValues3&>(*value);
	const int n = array.IsArray() ? array.GetArrayElementCount() : 0;
	*outCount = n;
	// Called once with index -1 before any element, even if there are none, so a missing member or
	// one that isn't an array empties the target vector. The callers' lambdas read their size
	// through outCount, which is why it is set first.
	body(-1, nullptr); // resize
	for (int i = 0; i < n; ++i)
	{
		context.PushArrayIndex(i);
		// Makes the element the current value, so that members read through the context, as in
		// SmartPropPart_t::Load, come from this element. The pops run even if the depth check
		// fails, leaving the stacks as they were.
		context.PushValue(array.GetArrayElement(i));
		if (context.CheckDepth())
			body(i, array.GetArrayElement(i));
		context.PopValue();
		context.PopMemberName();
	}
	context.EndMember(pushed);
}

// Sizes the array up front, then lets body fill each element, either directly or through the
// context, whose current value is that element.
template <class Body>
void SaveArray(CKV3TransferSaveContext& context, const KV3MemberName_t& name, int count, Body&& body)
{
	KeyValues3* member = context.CreateMember(name);
	if (!member)
		return;
	member->SetArrayElementCount(count);
	for (int i = 0; i < count; ++i)
	{
		KeyValues3* element = member->GetArrayElement(i);
		context.PrepareClassTable(element, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
		context.PushValue(element);
		if (context.CheckDepth())
			body(i, *element);
		context.PopValue();
		// On an error the element becomes null rather than being removed, so later elements keep
		// their index.
		if (!context.IsOk())
			element->SetToNull();
	}
}

Color ReadColor(const KeyValues3& v) { return const_cast<KeyValues3&>(v).GetColor(Color(0, 0, 0, 255)); }
} // namespace

void SmartPropPart_t::Save(CKV3TransferSaveContext& context) const
{
	if (KeyValues3* m = context.CreateMember(kElementPath))
		SaveElementPath(m_ElementPath, m);
	context.SaveMemberInt32(kResourceNameIndex, m_nResourceNameIndex);
	if (KeyValues3* m = context.CreateMember(kTransform))
	{
		float t[8];
		// Copies the transform as eight raw floats: position, scale, then the quaternion. Load
		// copies them back the same way, so the layout of CTransform is part of the stored form.
		std::memcpy(t, static_cast<const void*>(&m_Transform), sizeof(t));
		m->SetFloatArray(8, t, KV3_SUBTYPE_TRANSFORM);
	}
	if (KeyValues3* m = context.CreateMember(kNonUniformScale))
	{
		const float s[3] = {m_vNonUniformScale.x, m_vNonUniformScale.y, m_vNonUniformScale.z};
		m->SetFloatArray(3, s, KV3_SUBTYPE_ARRAY);
	}
	if (KeyValues3* m = context.CreateMember(kTintColor))
		m->SetColor(m_TintColor);
	if (KeyValues3* m = context.CreateMember(kKeys))
		*m = m_Keys;
	context.SaveMemberInt32(kDeformerIndex, m_nDeformerIndex);
	if (KeyValues3* m = context.CreateMember(kDeformationMode))
	{
		// Known modes are written by name. Others are written as a number, which
		// CastKV3ToDeformationMode also reads, so a value outside the table survives a save and
		// load.
		if (m_nDeformationMode >= 0 && m_nDeformationMode < 3)
			m->SetString(kDeformationModeNames[m_nDeformationMode], KV3_SUBTYPE_STRING);
		else
			m->SetInt(m_nDeformationMode, KV3_SUBTYPE_INT32);
	}
	context.SaveMemberInt32(kOverrideTableIndex, m_nMaterialOverrideTableIndex);
	context.SaveMemberInt32(kTintTableIndex, m_nMaterialTintTableIndex);
}

// Reads members from the context's current value. Each BeginMember is paired with an EndMember
// that gets the same pushed flag. The owner isn't stored, so CSmartPropPartSet::Load sets it
// afterwards.
void SmartPropPart_t::Load(CKV3TransferLoadContext& context)
{
	bool pushed = false;
	const KeyValues3* path = context.BeginMember(kElementPath, nullptr, &pushed);
	LoadElementPath(&context, *path, &m_ElementPath);
	context.EndMember(pushed);
	context.LoadMemberInt32(kResourceNameIndex, &m_nResourceNameIndex);

	const KeyValues3* transform = context.BeginMember(kTransform, nullptr, &pushed);
	float t[8] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
	// A transform that can't be read leaves m_Transform as it was, unlike the scale below, which
	// becomes zero on all three axes.
	if (KV3GetTransform(*transform, t))
		std::memcpy(static_cast<void*>(&m_Transform), t, sizeof(t));
	context.EndMember(pushed);

	const KeyValues3* scale = context.BeginMember(kNonUniformScale, nullptr, &pushed);
	float s[3] = {0.0f, 0.0f, 0.0f};
	if (!const_cast<KeyValues3*>(scale)->GetFloatArray(3, s))
		s[0] = s[1] = s[2] = 0.0f;
	m_vNonUniformScale = Vector{s[0], s[1], s[2]};
	context.EndMember(pushed);

	const KeyValues3* tint = context.BeginMember(kTintColor, nullptr, &pushed);
	m_TintColor = ReadColor(*tint);
	context.EndMember(pushed);

	const KeyValues3* keys = context.BeginMember(kKeys, nullptr, &pushed);
	m_Keys = *keys;
	context.EndMember(pushed);

	context.LoadMemberInt32(kDeformerIndex, &m_nDeformerIndex);
	const KeyValues3* mode = context.BeginMember(kDeformationMode, nullptr, &pushed);
	m_nDeformationMode = CastKV3ToDeformationMode(*mode, &context);
	context.EndMember(pushed);
	context.LoadMemberInt32(kOverrideTableIndex, &m_nMaterialOverrideTableIndex);
	context.LoadMemberInt32(kTintTableIndex, &m_nMaterialTintTableIndex);
}

void CSmartPropPartSet::Save(CKV3TransferSaveContext& context) const
{
	// Element order is kept in every list, since the parts and tables refer to entries by
	// position.
	SaveArray(context, kDeformers, m_Deformers.Count(), [&](int i, KeyValues3& out) { m_Deformers[i].SaveToKV3(&out); });
	if (KeyValues3* names = context.CreateMember(kResourceNames))
	{
		names->SetArrayElementCount(m_ResourceNames.Count());
		for (int i = 0; i < m_ResourceNames.Count(); ++i)
			names->GetArrayElement(i)->SetString(m_ResourceNames[i].GetName(), KV3_SUBTYPE_RESOURCE_NAME);
	}
	SaveArray(context, kOverrideTables, m_MaterialOverrideTables.Count(), [&](int i, KeyValues3& out) {
		SaveIntMap(context, *out.FindOrCreateMember(kReplacementTable), m_MaterialOverrideTables[i].m_ReplacementTable,
			[](KeyValues3& v, int32 value) { v.SetInt(value, KV3_SUBTYPE_INT32); });
	});
	SaveArray(context, kTintTables, m_MaterialTintTables.Count(), [&](int i, KeyValues3& out) {
		SaveIntMap(context, *out.FindOrCreateMember(kTintTable), m_MaterialTintTables[i].m_TintTable,
			[](KeyValues3& v, Color value) { v.SetColor(value); });
	});
	// Parts ignore the element argument and write through the context, which SaveArray has pointed
	// at that element.
	SaveArray(context, kParts, m_Parts.Count(), [&](int i, KeyValues3&) { m_Parts[i].Save(context); });
}

void CSmartPropPartSet::Load(CKV3TransferLoadContext& context)
{
	// Shared by the LoadArray calls below: each sets it to its own element count just before its
	// lambda runs the resize step.
	int n = 0;
	LoadArray(
		context, kDeformers,
		[&](int i, KeyValues3* v) {
			if (i < 0)
				m_Deformers.SetCount(n);
			else
				m_Deformers[i].LoadFromKV3(v, nullptr, &context);
		},
		&n);
	LoadArray(
		context, kResourceNames,
		[&](int i, KeyValues3* v) {
			if (i < 0)
				m_ResourceNames.SetCount(n);
			else
				m_ResourceNames[i].SetName(v->GetString(""));
		},
		&n);
	LoadArray(
		context, kOverrideTables,
		[&](int i, KeyValues3* v) {
			if (i < 0)
				m_MaterialOverrideTables.SetCount(n);
			else
			{
				// An element without a map is loaded as a null value, which gives an empty table
				// but keeps its slot, so the indices held by parts still match.
				const KeyValues3* map = v->IsTable() ? v->FindMemberNoHint(kReplacementTable) : nullptr;
				LoadIntMap(context, map ? *map : KV3SharedNullValue(), m_MaterialOverrideTables[i].m_ReplacementTable, [&](const KeyValues3& e) {
					int32 out = 0;
					KV3ToInt32(&context, e, &out);
					return out;
				});
			}
		},
		&n);
	LoadArray(
		context, kTintTables,
		[&](int i, KeyValues3* v) {
			if (i < 0)
				m_MaterialTintTables.SetCount(n);
			else
			{
				const KeyValues3* map = v->IsTable() ? v->FindMemberNoHint(kTintTable) : nullptr;
				LoadIntMap(context, map ? *map : KV3SharedNullValue(), m_MaterialTintTables[i].m_TintTable, ReadColor);
			}
		},
		&n);
	LoadArray(
		context, kParts,
		[&](int i, KeyValues3*) {
			if (i < 0)
				m_Parts.SetCount(n);
			else
				m_Parts[i].Load(context);
		},
		&n);
	// Done last, once the vectors have their final size. Loading doesn't set owners, and without
	// one a part finds no name, deformer or table.
	for (SmartPropMaterialOverrideTable_t& table : m_MaterialOverrideTables)
		table.owner = this;
	for (SmartPropPart_t& part : m_Parts)
		part.owner = this;
}

// ---------------------------------------------------------------------------------------------------------------
// Attribute-table entries

#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropattributetable.h>

namespace
{
const KV3MemberName_t kEntryName("m_Name");
const KV3MemberName_t kEntryDataType("m_DataType");
const KV3MemberName_t kEntryData("m_Data");

// The deformation-mode cast with the data-type names: unknown names read STRING, null INVALID.
int32 CastKV3ToDataType(const KeyValues3& value, CKV3TransferLoadContext* context)
{
	switch (value.GetType())
	{
	case KV3_TYPE_STRING:
	{
		// A negative result marks a name that isn't a known data type.
		const int32 type = SmartPropDataTypeFromName(value.GetString(""));
		return type < 0 ? SMARTPROP_DATATYPE_STRING : type;
	}
	case KV3_TYPE_NULL:
		return SMARTPROP_DATATYPE_INVALID;
	default:
	{
		int32 out = 0;
		KV3ToInt32(context, value, &out);
		return out;
	}
	}
}
} // namespace

void SmartPropAttributeEntry_t::Load(CKV3TransferLoadContext* context)
{
	bool pushed = false;
	const KeyValues3* name = context->BeginMember(kEntryName, nullptr, &pushed);
	// A null name clears the string; any other type is converted to text.
	if (name->IsNull())
		m_Name.Purge();
	else
		name->ToUtlString(m_Name);
	context->EndMember(pushed);
	const KeyValues3* type = context->BeginMember(kEntryDataType, nullptr, &pushed);
	m_DataType = CastKV3ToDataType(*type, context);
	context->EndMember(pushed);
	const KeyValues3* data = context->BeginMember(kEntryData, nullptr, &pushed);
	m_Data = *data;
	context->EndMember(pushed);
}

void SmartPropAttributeEntry_t::Save(CKV3TransferSaveContext* context) const
{
	if (KeyValues3* m = context->CreateMember(kEntryName))
		m->SetString(m_Name.Get() ? m_Name.Get() : "", KV3_SUBTYPE_STRING);
	if (KeyValues3* m = context->CreateMember(kEntryDataType))
	{
		// Types without a name are stored as a number, which CastKV3ToDataType reads back through
		// its default case.
		if (const char* typeName = SmartPropDataTypeName(m_DataType))
			m->SetString(typeName, KV3_SUBTYPE_STRING);
		else
			m->SetInt(m_DataType, KV3_SUBTYPE_INT32);
	}
	if (KeyValues3* m = context->CreateMember(kEntryData))
		*m = m_Data;
}
