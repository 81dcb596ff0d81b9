// Element meshes turned into triangle meshes: the vertex layout from the fields of a state, one mesh per face set
// (every triangle corner its own vertex), then meshes of equal material and lightmap scale merged into one.
#include <polymeshelements/dmemeshtomesh.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/mesh.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmematerial.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/logging.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Set by the first face set of the run that has faces of fewer than three indices; later ones stay quiet.
std::atomic<bool> s_bWarnedBadFaceVertexCount{false};

// Floats an attribute of a value array type takes per vertex; -1 for the types that take none with a warning.
int ComponentCountOfType(int nArrayType)
{
	// Both special results end as zero floats in the layout. The difference is the warning:
	// BuildMeshVertexLayout reports -1 and turns it into 0, while 0, which a field without a value
	// attribute gets, passes quietly.
	switch (nArrayType)
	{
	case AT_INT_ARRAY:
	case AT_FLOAT_ARRAY:
	case AT_TIME_ARRAY: return 1;
	case AT_VECTOR2_ARRAY: return 2;
	case AT_VECTOR3_ARRAY:
	case AT_QANGLE_ARRAY: return 3;
	case AT_VECTOR4_ARRAY:
	case AT_COLOR_ARRAY:
	case AT_QUATERNION_ARRAY: return 4;
	case AT_VMATRIX_ARRAY: return 16;
	case AT_BOOL_ARRAY:
	case AT_STRING_ARRAY:
	case AT_VOID_ARRAY:
	case AT_UINT64_ARRAY:
	case AT_UINT8_ARRAY: return -1;
	default: return 0;
	}
}

bool IsBlendField(const CDmeVertexDataBase& state, int nField)
{
	// A state without a blend field reports a negative standard index, so without the first test a
	// negative nField would count as a blend field.
	return nField >= 0 && (nField == state.GetStandardFieldIndex(VERTEX_FIELD_BLENDWEIGHTS) ||
		nField == state.GetStandardFieldIndex(VERTEX_FIELD_BLENDINDICES));
}

// Raw access to an array attribute of any value type: its base and the bytes per entry.
struct RawArray_t
{
	// Borrowed from the attribute's storage and valid only while that array is not resized. The
	// count is in array entries, not in vertices: a blend field holds joints times positions of
	// them.
	const uint8* m_pBase = nullptr;
	int m_nCount = 0;
	int m_nStride = 0;
};
RawArray_t GetRawArray(const CDmAttribute* pAttribute)
{
	RawArray_t raw;
	// The empty result has count 0, so WriteEntry finds no index below the count and leaves zeros.
	if (!pAttribute || !pAttribute->IsArray())
		return raw;
	// The element type is known only at run time; the dispatch calls the lambda with the matching
	// T, whose size becomes the stride. The const_cast is there to reach ArrayStorage, and the
	// values are only read.
	DmDispatchValueType(pAttribute->GetType(), [&]<typename T>() {
		const CUtlVector<T>& values = const_cast<CDmAttribute*>(pAttribute)->ArrayStorage<T>();
		raw.m_pBase = reinterpret_cast<const uint8*>(values.Base());
		raw.m_nCount = values.Count();
		raw.m_nStride = static_cast<int>(sizeof(T));
	});
	return raw;
}

// What happens to an entry's values: positions and directions go through the transform, the rest are copied.
enum EntryKind_t
{
	// Positions take the whole transform and then the scale. Directions take the inverse-transpose
	// rotation without translation or scale and are normally brought back to length 1.
	ENTRY_POSITION,
	ENTRY_DIRECTION,
	ENTRY_COPIED,
};

struct EntryInfo_t
{
	// Entry e describes the same field as layout[e], so the two lists must keep the same order.
	// The values and indices point into the element's attributes and are not owned.
	EntryKind_t m_nKind = ENTRY_COPIED;
	RawArray_t m_Values;
	const CUtlVector<int>* m_pIndices = nullptr;
	int m_nValueType = AT_UNKNOWN;
	int m_nComponents = 0;
	bool m_bExtraState = false;
	bool m_bFlipV = false;
};

const CUtlVector<int>* IndexArrayOf(const CDmeVertexDataBase& state, int nField)
{
	// Null stands for a missing field, a missing index attribute and one that is not an int array;
	// callers then fall back to the position indices or do without.
	CDmAttribute* pIndices = nField >= 0 ? state.GetIndexAttribute(nField) : nullptr;
	return pIndices && pIndices->GetType() == AT_INT_ARRAY ? &pIndices->ArrayStorage<int>() : nullptr;
}

// Writes one entry's floats for the element-mesh vertex index nVertex.
void WriteEntry(const EntryInfo_t& entry, int nVertex, const matrix3x4_t& transform, const matrix3x4_t& directions,
	float flScale, float* pOut)
{
	// The floats are cleared first, so each early return below leaves a defined zero value in the
	// vertex.
	const int nComponents = entry.m_nComponents > 0 ? entry.m_nComponents : 0;
	std::memset(pOut, 0, sizeof(float) * size_t(nComponents));
	// An entry number outside the index array, a negative one, and one not below the value count all mean "no value".
	const int nIndex = entry.m_pIndices && nVertex >= 0 && nVertex < entry.m_pIndices->Count() ? (*entry.m_pIndices)[nVertex] : -1;
	if (nIndex < 0)
		return;
	const RawArray_t& values = entry.m_Values;
	switch (entry.m_nValueType)
	{
	case AT_INT_ARRAY:
	case AT_FLOAT_ARRAY:
	{
		// Ints are copied as their bits; a skinned blend field holds nComponents values per position.
		const int64 nFirst = int64(nIndex) * nComponents;
		// With 4 joints, position 5 reads values 20 to 23 and needs a count of at least 24. For a
		// plain scalar field nComponents is 1 and this is an ordinary index check. The 64-bit
		// product keeps a huge index from wrapping past the test.
		if (nFirst + nComponents <= values.m_nCount)
			std::memcpy(pOut, values.m_pBase + nFirst * 4, sizeof(float) * size_t(nComponents));
		return;
	}
	default: break;
	}
	// From here on one array entry is one whole value, so the index is compared with the count
	// directly and addressed through the stride.
	if (nIndex >= values.m_nCount)
		return;
	const uint8* pValue = values.m_pBase + size_t(nIndex) * size_t(values.m_nStride);
	switch (entry.m_nValueType)
	{
	// The four bytes are copied as they stand, without conversion to a float number.
	case AT_TIME_ARRAY: std::memcpy(pOut, pValue, 4); return;
	case AT_COLOR_ARRAY:
		// Bytes become the range 0 to 1: a channel of 51 is written as 0.2, 255 as 1.
		for (int c = 0; c < 4; ++c)
			pOut[c] = float(pValue[c]) / 255.0f;
		return;
	case AT_VECTOR2_ARRAY:
	{
		const Vector2D v = *reinterpret_cast<const Vector2D*>(pValue);
		pOut[0] = v.x;
		// The flip applies to any two-component field of a state that stores V upside down, not
		// just to texture coordinates: 0.25 becomes 0.75.
		pOut[1] = entry.m_bFlipV ? 1.0f - v.y : v.y;
		return;
	}
	case AT_VECTOR3_ARRAY:
	case AT_VECTOR4_ARRAY:
	{
		// All four components of a 4-vector are copied here, and only the first three are
		// overwritten at the end, so its w passes through unchanged.
		const int nCopy = entry.m_nValueType == AT_VECTOR3_ARRAY ? 3 : 4;
		std::memcpy(pOut, pValue, sizeof(float) * size_t(nCopy));
		const Vector v(pOut[0], pOut[1], pOut[2]);
		Vector result = v;
		// The scale comes after the transform, so it also scales the translation: with a
		// translation of 10 and a scale of 2 the origin lands at 20.
		if (entry.m_nKind == ENTRY_POSITION)
			result = Matrix3x4TransformPoint(transform, v) * flScale;
		else if (entry.m_nKind == ENTRY_DIRECTION)
		{
			result = Matrix3x4RotateVector(directions, v);
			// Directions of extra states are offsets and keep their length; a 4-vector is always a direction.
			const float flLength = std::sqrt(result.x * result.x + result.y * result.y + result.z * result.z);
			// The length test avoids a division by zero; a zero direction stays zero.
			if ((nCopy == 4 || !entry.m_bExtraState) && flLength > 0.0f)
				result = result * (1.0f / flLength);
		}
		pOut[0] = result.x;
		pOut[1] = result.y;
		pOut[2] = result.z;
		return;
	}
	// Angles, quaternions and matrices are copied untransformed, whatever kind the field's name
	// gave the entry.
	case AT_QANGLE_ARRAY:
	case AT_QUATERNION_ARRAY:
	case AT_VMATRIX_ARRAY: std::memcpy(pOut, pValue, sizeof(float) * size_t(nComponents)); return;
	default: Warning("Unknown vertex attribute type\n"); return;
	}
}

// The material name with its extension set to ".zmat".
void MaterialNameOf(const CDmeFaceSet& faceSet, CBufferStringN<200>& out)
{
	// An empty name is the result for a face set without a usable material. It is a valid merge
	// key too, so such face sets can end up in one mesh.
	out.Clear();
	const CDmElement* pMaterial = faceSet.GetMaterial();
	const CDmAttribute* pName = pMaterial ? pMaterial->FindAttribute("mtlName") : nullptr;
	const char* pszName = pName ? pName->GetStringValue() : nullptr;
	if (!pszName || !*pszName)
		return;
	const char* pszSlash = std::strrchr(pszName, '/');
	const char* pszBackslash = std::strrchr(pszName, '\\');
	// The dot is searched only after the last separator of either kind, so a dot in a folder name
	// is not taken for an extension. "props.v2/wood" becomes "props.v2/wood.zmat", and
	// "props/wood.tga" becomes "props/wood.zmat".
	const char* pszFile = pszBackslash > pszSlash ? pszBackslash : pszSlash;
	const char* pszDot = std::strrchr(pszFile ? pszFile : pszName, '.');
	const int nLength = pszDot ? static_cast<int>(pszDot - pszName) : static_cast<int>(std::strlen(pszName));
	out.Set(pszName, nLength);
	out.Append(".zmat");
}

float LightmapScaleOf(const CDmeFaceSet& faceSet)
{
	// The bias is a power of two: -1 gives 0.5, 0 gives 1 and 3 gives 8. A missing attribute or
	// one that is not an int counts as bias 0.
	const CDmAttribute* pBias = faceSet.FindAttribute("lightmapScaleBias");
	if (!pBias || pBias->GetType() != AT_INT)
		return 1.0f;
	return std::ldexp(1.0f, pBias->GetValue<int>());
}

struct MeshSettings_t
{
	// The defaults equal the fallbacks in ReadSettings, so an element without these attributes
	// yields an unchanged struct.
	bool m_bNoCollapse = false;
	bool m_bPackToSharedVB = false;
	bool m_bUseBaseVertex = false;
	int m_nMeshId = 0;
	bool m_bUseTintColor = false;
	Vector4D m_vTintColor = Vector4D(1, 1, 1, 1);
	int m_nCollisionType = -1;
};

MeshSettings_t ReadSettings(const CDmeMesh& mesh)
{
	// Read once per element mesh, then applied to each mesh that comes out of it.
	MeshSettings_t settings;
	settings.m_bNoCollapse = mesh.GetValue<bool>("NoCollapse", false);
	settings.m_bPackToSharedVB = mesh.GetValue<bool>("PackToSharedVB", false);
	settings.m_bUseBaseVertex = mesh.GetValue<bool>("UseBaseVertex", false);
	settings.m_nMeshId = mesh.GetValue<int>("MeshID", 0);
	settings.m_bUseTintColor = mesh.GetValue<bool>("UseTintColor", false);
	if (const CDmAttribute* pTint = mesh.FindAttribute("TintColor"))
		settings.m_vTintColor = pTint->GetValue<Vector4D>(); // another type reports itself and reads as zero
	settings.m_nCollisionType = mesh.GetValue<int>("CollisionType", -1);
	return settings;
}

void ApplySettings(CMesh& mesh, const MeshSettings_t& settings)
{
	mesh.m_bNoCollapse = settings.m_bNoCollapse;
	mesh.m_bPackToSharedVB = settings.m_bPackToSharedVB;
	mesh.m_bUseBaseVertex = settings.m_bUseBaseVertex;
	mesh.m_nMeshId = static_cast<uint32>(settings.m_nMeshId);
	mesh.m_bUseTintColor = settings.m_bUseTintColor;
	mesh.m_vTintColor = settings.m_vTintColor;
	// The default of -1 becomes 255 in this cast.
	mesh.m_nCollisionType = static_cast<uint8>(settings.m_nCollisionType);
}

struct BuiltMesh_t
{
	// The mesh is held by a raw pointer until it goes to the options' list or is merged into an
	// earlier one; after a merge the pointer is null. The key is the material name followed by the
	// lightmap scale as text.
	CMesh* m_pMesh;
	CUtlString m_Key;
	float m_flLightmapScale;
};
} // namespace

// Appends one attribute per field and counts offsets in floats from 0, so the layout must come in
// empty. A field without a state is skipped, which would shift layout entries against field
// entries; the conversion below relies on them matching and always sets the state. After a false
// result the layout may be partly filled.
bool BuildMeshVertexLayout(const CUtlVector<DmeMeshFieldEntry_t>& fields, CUtlVector<MeshAttribute_t>& layout, int& nFloats,
	const CDmeMesh* pDmeMesh)
{
	// The flag counts only as a bool attribute; with any other type the texture coordinates are
	// judged by their values.
	const CDmAttribute* pForce = pDmeMesh ? pDmeMesh->FindAttribute("forceHighPrecisionTexcoords") : nullptr;
	const bool bForce = pForce && pForce->GetType() == AT_BOOL && pForce->GetValue<bool>();

	nFloats = 0;
	for (const DmeMeshFieldEntry_t& entry : fields)
	{
		const CDmeVertexDataBase* pState = entry.m_pState;
		if (!pState)
			continue;
		const CDmAttribute* pValues = pState->GetValueAttribute(entry.m_nFieldIndex);
		const int nType = pValues ? pValues->GetType() : AT_UNKNOWN;
		const char* pszFormatName = pState->GetFieldName(entry.m_nFormatIndex);
		const int nJoints = pState->HasSkinningData() ? pState->GetJointCount() : 0;
		int nComponents = 0;
		if (IsBlendField(*pState, entry.m_nFieldIndex))
		{
			const int nPositions = pState->GetPositionData().Count();
			const int nValues = pValues ? pValues->GetArrayCount() : 0;
			// Blend fields store one value per joint for each position: 4 joints and 1000
			// positions need exactly 4000 values. WriteEntry addresses them by that rule, so a
			// mismatch rejects the whole mesh. The product is taken in 64 bits so that it cannot
			// wrap to a matching number.
			if (int64(nJoints) * nPositions != nValues)
			{
				Warning("Mesh %s skipped: Please make sure you deleted history on the mesh before exporting.\nThe mesh apparently "
						"has %d vertices, but %d blendWeights in field %s, while having %d weights per vertex\n",
					pDmeMesh ? pDmeMesh->GetName() : "", nPositions, nValues, pszFormatName ? pszFormatName : "", nJoints);
				return false;
			}
			nComponents = nJoints;
		}
		else
		{
			nComponents = ComponentCountOfType(nType);
			if (nComponents < 0)
			{
				Warning("Unsupported attribute type found!\n");
				nComponents = 0;
			}
		}

		char baseName[101];
		pState->GetSemanticName(entry.m_nFormatIndex, baseName, sizeof(baseName));
		bool bHighPrecision = false;
		if (!strcasecmp(baseName, "texcoord"))
		{
			// Without the force flag, one coordinate beyond 16 in either direction is enough to
			// ask for full precision; exactly 16 is not. Texture coordinates that are not
			// two-component vectors get it only through the flag.
			bHighPrecision = bForce;
			if (!bForce && nType == AT_VECTOR2_ARRAY)
			{
				for (const Vector2D& v : const_cast<CDmAttribute*>(pValues)->ArrayStorage<Vector2D>())
					bHighPrecision = bHighPrecision || std::fabs(v.x) > 16.0f || std::fabs(v.y) > 16.0f;
			}
		}
		MeshAttribute_t& attribute = layout[layout.AddToTail()];
		attribute.m_AttributeName = baseName;
		// Only extra states put their name here; fields of the base state have an empty set name.
		attribute.m_SetName = entry.m_bExtraState ? pState->GetName() : "";
		attribute.m_nSemanticIndex = pState->GetSemanticIndex(entry.m_nFormatIndex);
		// The offset is the float count before this field is added. Position, normal and a 2D
		// texcoord get offsets 0, 3 and 6, and the vertex ends up 8 floats long.
		attribute.m_nOffset = nFloats;
		attribute.m_nComponentCount = nComponents;
		attribute.m_bExtraSet = entry.m_bExtraState ? 1 : 0;
		attribute.m_bFullPrecision = bHighPrecision ? 1 : 0;
		attribute.m_nDataType = nType;
		nFloats += nComponents;
	}
	return true;
}

// Layout and entries are prepared once for the base state, then a mesh is built per face set, and
// equal ones are merged at the end. Results are appended to options.m_Meshes as raw pointers that
// the caller takes over. Both false returns come before anything is appended; a mesh without
// triangles still returns true and adds nothing.
bool ConvertDmeMeshToMeshes(DmeMeshConversionOptions_t& options, CDmeMesh* pDmeMesh, const DmeMeshSource_t* pSource,
	CDmeVertexDataBase* pBaseState, const matrix3x4_t& transform, float flPositionScale,
	const CUtlVector<CUtlString>* pExtraStates)
{
	(void)pExtraStates; // fields of extra states are not converted: no caller asks for them
	if (!pDmeMesh || !pBaseState)
		return false;
	// Undo recording is off for the whole conversion, and the previous setting is remembered
	// rather than assumed to be on.
	const bool bUndo = g_pDataModel->IsUndoEnabled();
	g_pDataModel->SetUndoEnabled(false);
	struct UndoRestore_t
	{
		bool m_bEnabled;
		// Runs on each return below, including the one after a failed layout.
		~UndoRestore_t() { g_pDataModel->SetUndoEnabled(m_bEnabled); }
	} restore{bUndo};

	matrix3x4_t inverse;
	// A transform that cannot be inverted leaves directions unrotated, while positions still go
	// through it.
	if (!InvertMatrix3x4General(transform, inverse))
		SetIdentityMatrix3x4(inverse);
	// The inverse transpose keeps normals perpendicular under uneven scale. Stretching x by 2
	// turns normal (1,1,0) into (0.5,1,0), which is still at right angles to the surface direction
	// (1,-1,0), now (2,-1,0). WriteEntry restores the length.
	matrix3x4_t directions;
	MatrixTransposeRotation(inverse, directions);

	// Field entries of the base state, in "vertexFormat" order, that the field mask lets through.
	const CDmeVertexDataBase& state = *pBaseState;
	CUtlVector<DmeMeshFieldEntry_t> fields;
	for (int i = 0; i < state.FormatCount(); ++i)
	{
		const char* pszName = state.GetFieldName(i);
		const int nField = pszName && *pszName ? state.FindFieldIndex(pszName) : -1;
		if (nField < 0 || !state.GetValueAttribute(nField) || !state.GetValueAttribute(nField)->IsArray())
			continue;
		// A standard field is filtered by the mask bit of its own number. All other fields share
		// the one bit after the last standard number, so they are let through or dropped together.
		int nBit = VERTEX_FIELD_STANDARD_COUNT;
		for (int k = 0; k < VERTEX_FIELD_STANDARD_COUNT; ++k)
		{
			if (state.GetStandardFieldIndex(static_cast<StandardVertexField_t>(k)) == nField)
				nBit = k;
		}
		if (options.m_nFieldMask & (1u << nBit))
			fields.AddToTail({&state, i, nField, false});
	}
	CUtlVector<MeshAttribute_t> layout;
	int nFloats = 0;
	if (!BuildMeshVertexLayout(fields, layout, nFloats, pDmeMesh))
		return false;

	// How each entry is written, and through which index array it reads.
	const int nPositionField = state.GetStandardFieldIndex(VERTEX_FIELD_POSITION);
	// Besides the position field itself, this array serves blend fields, fields without their own
	// indices, welding and the position map.
	const CUtlVector<int>* pPositionIndices = IndexArrayOf(state, nPositionField);
	CUtlVector<EntryInfo_t> entries;
	bool bHavePosition = false;
	for (int e = 0; e < fields.Count(); ++e)
	{
		EntryInfo_t& info = entries[entries.AddToTail()];
		const char* pszBase = layout[e].m_AttributeName.Get();
		// The first matching substring decides, so the order matters. A name with both "speed" and
		// "tangent" must reach the copy branch before the tangent test, or its values would be
		// rotated and normalized.
		if (strcasestr(pszBase, "position"))
		{
			// Only the first position entry gets translation and scale; a further one is handled
			// as a direction.
			info.m_nKind = bHavePosition ? ENTRY_DIRECTION : ENTRY_POSITION;
			bHavePosition = true;
		}
		else if (strcasestr(pszBase, "bentnormal") || strcasestr(pszBase, "normal"))
			info.m_nKind = ENTRY_DIRECTION;
		else if (strcasestr(pszBase, "speed") || strcasestr(pszBase, "balance") || strcasestr(pszBase, "wrinkle"))
			info.m_nKind = ENTRY_COPIED;
		else if (strcasestr(pszBase, "tangent"))
			info.m_nKind = ENTRY_DIRECTION;
		const int nField = fields[e].m_nFieldIndex;
		info.m_Values = GetRawArray(state.GetValueAttribute(nField));
		const CUtlVector<int>* pOwn = IndexArrayOf(state, nField);
		// Blend values are stored per position, so they are read through the position indices even
		// if the field has an index array of its own.
		info.m_pIndices = IsBlendField(state, nField) || !pOwn ? pPositionIndices : pOwn;
		info.m_nValueType = layout[e].m_nDataType;
		info.m_nComponents = layout[e].m_nComponentCount;
		info.m_bExtraState = fields[e].m_bExtraState;
		info.m_bFlipV = state.GetFlipVCoordinates();
	}
	// This attribute has no partner in entries, so it must be appended after the loop above. It
	// takes the last float of the vertex, and the vertex loop fills it separately.
	const bool bPositionMap = options.m_bPositionMap && state.HasClothEnableData() && pPositionIndices;
	if (bPositionMap)
	{
		MeshAttribute_t& attribute = layout[layout.AddToTail()];
		attribute.m_AttributeName = "dme_position_map";
		attribute.m_nOffset = nFloats++;
		attribute.m_nComponentCount = 1;
		attribute.m_nDataType = AT_INT_ARRAY;
	}

	const MeshSettings_t settings = ReadSettings(*pDmeMesh);
	const CDmeVertexData* pTriangulationState = pDmeMesh->FindBaseState(state.GetName());

	// One mesh per face set with triangles.
	CUtlVector<BuiltMesh_t> built;
	CUtlVector<int> triangles;
	CUtlVector<int> corners;
	for (int nSet = 0; nSet < pDmeMesh->FaceSetCount(); ++nSet)
	{
		const CDmeFaceSet* pFaceSet = pDmeMesh->GetFaceSet(nSet);
		if (!pFaceSet)
			continue;
		corners.RemoveAll();
		const int nIndices = pFaceSet->NumIndices();
		for (int s = 0; s < nIndices;)
		{
			const int n = pFaceSet->GetNextPolygonVertexCount(s);
			if (n < 3)
			{
				// A length of 0, from two separators in a row, is skipped quietly. The atomic
				// exchange lets a single thread print the warning even if several convert at once.
				if (n > 0 && !s_bWarnedBadFaceVertexCount.exchange(true))
				{
					Warning("Mesh %s has poylgonal faces defined which have bad vertex counts, these will be ignored\n",
						pSource ? pSource->m_Name.Get() : "");
				}
			}
			else
			{
				// Corners are vertex indices of the element mesh, three per triangle; a quad adds
				// six.
				pDmeMesh->TriangulateFaceSetPolygon(pTriangulationState, pFaceSet, s, triangles);
				corners.AddMultipleToTail(triangles.Count(), triangles.Base());
			}
			// Steps over the polygon and its separator. For 0 1 2 -1 3 4 5 6 -1 the starts are 0
			// and 4, and the next one, 9, ends the loop.
			s += n + 1;
		}
		if (corners.Count() == 0)
			continue;

		// Vertices: one per corner, or with welding one per position value.
		CUtlVector<int> vertexOfCorner;
		CUtlVector<int> firstCorner; // the corner each vertex is built from
		vertexOfCorner.SetCount(corners.Count());
		// Welded corners share the vertex made from the first corner at that position, so normals
		// or texture coordinates of later corners are dropped. Positions 7 8 9 9 8 10 give
		// vertices 0 1 2 2 1 3, built from corners 0, 1, 2 and 5.
		if (options.m_bWeldByPosition && pPositionIndices)
		{
			// Position entries of a damaged file can name values far past the position values; those still weld by
			// their number, through a small table instead of a dense one sized by the number.
			const int nPositionValues = state.GetPositionData().Count();
			CUtlVector<int> vertexOfPosition;
			CUtlHashMap<int, int> vertexOfStrayPosition;
			for (int c = 0; c < corners.Count(); ++c)
			{
				const int k = corners[c];
				const int nPosition = k >= 0 && k < pPositionIndices->Count() ? (*pPositionIndices)[k] : -1;
				// The table grows on demand, and new slots get -1 because the test below takes a
				// value of 0 or more for an existing vertex.
				if (nPosition >= 0 && nPosition < nPositionValues && nPosition >= vertexOfPosition.Count())
				{
					const int nOld = vertexOfPosition.Count();
					vertexOfPosition.SetCount(nPosition + 1);
					for (int i = nOld; i <= nPosition; ++i)
						vertexOfPosition[i] = -1;
				}
				int* pVertex = &vertexOfCorner[c];
				if (nPosition >= nPositionValues)
					pVertex = &vertexOfStrayPosition.Element(vertexOfStrayPosition.Insert(nPosition, -1));
				else if (nPosition >= 0)
					pVertex = &vertexOfPosition[nPosition];
				// A corner without a position gets a vertex of its own. That test must come first:
				// pVertex then points at the corner's own slot, which holds nothing yet.
				if (nPosition < 0 || *pVertex < 0)
					*pVertex = firstCorner.AddToTail(c);
				vertexOfCorner[c] = *pVertex;
			}
		}
		else
		{
			for (int c = 0; c < corners.Count(); ++c)
				vertexOfCorner[c] = firstCorner.AddToTail(c);
		}

		CMesh* pMesh = new CMesh;
		pMesh->m_Name.Set(pDmeMesh->GetName());
		pMesh->m_pOriginElement = pDmeMesh;
		// nFloats already includes the position map's float if there is one, and layout describes
		// it as the last attribute.
		pMesh->AllocateMesh(firstCorner.Count(), corners.Count(), nFloats, layout.Base(), layout.Count());
		// When materials are ignored, this step adds nothing to the key, so the meshes differ by
		// lightmap scale alone.
		if (!options.m_bIgnoreMaterials)
			MaterialNameOf(*pFaceSet, pMesh->m_Material);
		for (int v = 0; v < firstCorner.Count(); ++v)
		{
			const int k = corners[firstCorner[v]];
			float* pVertex = pMesh->Vertex(v);
			for (int e = 0; e < entries.Count(); ++e)
				WriteEntry(entries[e], k, transform, directions, flPositionScale, pVertex + layout[e].m_nOffset);
			if (bPositionMap)
			{
				// The position number is stored as the bits of an int, not as a float number, in
				// line with the attribute's int type. A vertex without a position stores -1.
				const int nPosition = k >= 0 && k < pPositionIndices->Count() ? (*pPositionIndices)[k] : -1;
				std::memcpy(pVertex + nFloats - 1, &nPosition, sizeof(float));
			}
		}
		for (int c = 0; c < corners.Count(); ++c)
			pMesh->m_pIndices[c] = vertexOfCorner[c];

		const float flLightmapScale = LightmapScaleOf(*pFaceSet);
		char scale[64];
		// A material "wood.zmat" with bias -1 gets the key "wood.zmat0.500000". The buffer has
		// room for the largest finite float in this format, 39 digits plus the point and six
		// decimals.
		snprintf(scale, sizeof(scale), "%f", flLightmapScale);
		CUtlString key(pMesh->m_Material.Get());
		key.Append(scale);
		built.AddToTail({pMesh, key, flLightmapScale});
	}

	// Meshes of one key merged into the first of them, keys in order of first appearance.
	const CDmElement* pKeyValuesElement = nullptr;
	if (const CDmAttribute* pKeyValues = pDmeMesh->FindAttribute("meshUtilsKeyValues"))
		pKeyValuesElement = pKeyValues->GetType() == AT_ELEMENT ? pKeyValues->GetValueElement() : nullptr;
	// Delta states refer to the vertices of the mesh, so a mesh that has them is marked against
	// collapsing unless the options keep the element's own setting.
	const bool bSetNoCollapse = !options.m_bKeepNoCollapse && pDmeMesh->DeltaStateCount() > 0;
	for (int i = 0; i < built.Count(); ++i)
	{
		CMesh* pMesh = built[i].m_pMesh;
		if (!pMesh)
			continue;
		if (options.m_bMergeByMaterial)
		{
			for (int j = i + 1; j < built.Count(); ++j)
			{
				// A null pointer marks a mesh already merged into an earlier one. Looking only at
				// later meshes with the same key keeps the order of first appearance.
				if (!built[j].m_pMesh || built[j].m_Key != built[i].m_Key)
					continue;
				pMesh->AppendMesh(*built[j].m_pMesh, false);
				delete built[j].m_pMesh;
				built[j].m_pMesh = nullptr;
			}
		}
		// Merged meshes have equal keys, so the scale of the first stands for the group.
		pMesh->m_flLightmapScale = built[i].m_flLightmapScale;
		ApplySettings(*pMesh, settings);
		// Must follow ApplySettings, which would otherwise put the element's own value back.
		if (bSetNoCollapse)
			pMesh->m_bNoCollapse = 1;
		// Each resulting mesh owns a separate tree; without a source element it stays empty but is
		// not null.
		pMesh->m_pKeyValues = std::make_unique<KeyValues>("meshUtilsKeyValues");
		DmeAttributesToKeyValues(pKeyValuesElement, pMesh->m_pKeyValues.get());
		// The two lists grow together, so a mesh and its source have the same index.
		options.m_Meshes.AddToTail(pMesh);
		options.m_Sources.AddToTail(pSource);
	}
	return true;
}

bool ConvertDmeMeshToMeshList(CUtlVector<CMesh*>& meshes, CDmeMesh* pDmeMesh, const matrix3x4_t& transform)
{
	// A null element mesh also ends as a null state, so the one test below covers both cases.
	CDmeVertexData* pBind = pDmeMesh ? pDmeMesh->FindBaseState("bind") : nullptr;
	if (!pBind)
		return false;
	DmeMeshConversionOptions_t options;
	if (!ConvertDmeMeshToMeshes(options, pDmeMesh, nullptr, pBind, transform, 1.0f, nullptr))
		return false;
	// Hands the new meshes over to the caller's list; on failure that list is left as it was.
	meshes.AddMultipleToTail(options.m_Meshes.Count(), options.m_Meshes.Base());
	return true;
}

void DmeAttributesToKeyValues(const CDmElement* pElement, KeyValues* pKeyValues)
{
	if (!pElement || !pKeyValues)
		return;
	// Child elements become nested keys through recursion and are added before the element's own
	// attributes. Only an element array is accepted under this name.
	if (const CDmAttribute* pChildren = pElement->FindAttribute("$keyValueChildren"))
	{
		if (pChildren->GetType() == AT_ELEMENT_ARRAY)
		{
			const CUtlVector<DmElementHandle_t>& handles = const_cast<CDmAttribute*>(pChildren)->ArrayStorage<DmElementHandle_t>();
			for (int i = 0; i < handles.Count(); ++i)
			{
				const CDmElement* pChild = g_pDataModel->GetElement(handles[i]);
				if (!pChild)
					continue;
				KeyValues* pSub = new KeyValues(pChild->GetName());
				pKeyValues->AddSubKey(pSub);
				DmeAttributesToKeyValues(pChild, pSub);
			}
		}
	}
	for (const CDmAttribute* pAttribute = pElement->FirstAttribute(); pAttribute; pAttribute = pAttribute->NextAttribute())
	{
		const char* pszName = pAttribute->GetName();
		switch (pAttribute->GetType())
		{
		// The value is set on the key just added: a null name addresses the key itself instead of
		// a key below it.
		case AT_INT: pKeyValues->AddKey(pszName)->SetInt(nullptr, pAttribute->GetValue<int>()); break;
		case AT_FLOAT: pKeyValues->AddKey(pszName)->SetFloat(nullptr, pAttribute->GetValue<float>()); break;
		case AT_STRING:
		{
			const char* pszValue = pAttribute->GetStringValue();
			pKeyValues->AddKey(pszName)->SetString(nullptr, pszValue ? pszValue : "");
			break;
		}
		case AT_ELEMENT_ARRAY:
			// The child list was handled above and is passed over quietly here; other element
			// arrays are reported and left out.
			if (strcasecmp(pszName, "$keyValueChildren"))
				Warning("DmeAttributesToKeyValues: Unexpected array element %s\n", pszName);
			break;
		// Attributes of other types produce a warning and no key, and the loop goes on.
		default: Warning("DmeAttributesToKeyValues: Unexpected type %d of attribute %s\n", pAttribute->GetType(), pszName); break;
		}
	}
}
