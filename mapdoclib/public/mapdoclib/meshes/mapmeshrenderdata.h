// Drawing records of meshes whose buffers come from a device layer of their own (static overlays, cable tubes) rather
// than the render device, so that no scene object can be made over them: a record keeps what the drawing code told
// it (batches, transform, tint, fade distances, flag words, shader attributes, lighting origin). Records made while
// drawing into a context are listed per context so the drawing can be checked.
#pragma once

#include <mathlib/matrix3x4.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolsceneobjectcontainer.h>

class CToolRenderContext;
struct ResourceHandleRecord_t;

// One prebuilt draw: its material (empty for the context's current one).
struct MapMeshRenderBatch_t
{
	CMaterialHandle m_hMaterial;
};

// A container handed to a binding is owned by it: the binding moves it with its node and releases it.
class CMeshDrawRecord : public IToolSceneObjectContainer
{
public:
	CMeshDrawRecord() { SetIdentityMatrix3x4(m_NodeTransform); }
	virtual ~CMeshDrawRecord() = default;

	// It holds no triangles to pick.
	void HitTest(CHitTestContext* /*context*/, bool /*cullBackFaces*/) override {}
	void UpdateTransform(const matrix3x4_t& transform) override { m_NodeTransform = transform; }
	void Release() override { delete this; }

	// kind 0 shaded mesh, 2 outline, 3 subdivision cage.
	int32 m_nKind = 0;
	int32 m_nBatchCount = 0;
	int32 m_nRenderMode = -1;
	matrix3x4_t m_Transform;
	Color m_Color;
	uint64 m_nRenderFlags = 0;
	Color m_TintColor{255, 255, 255, 255};
	float m_flTintScalar = 1.0f;
	uint8 m_nAlpha = 255;
	float m_flFadeStart = 0.0f;
	float m_flFadeEnd = 0.0f;
	uint64 m_nFlags[2] = {};
	bool m_bHasLightingOrigin = false;
	Vector m_vLightingOrigin;
	CUtlVector<CUtlString> m_ShaderAttributeNames;
	CUtlVector<Vector4D> m_ShaderAttributeValues;
	// Meshes drawn from prebuilt buffers: their material (null for none) and bounds.
	const ResourceHandleRecord_t* m_pMaterial = nullptr;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	// The node transform of the binding that holds the container.
	matrix3x4_t m_NodeTransform;

	void SetTint(const Color& color, float scalar, uint8 alpha)
	{
		m_TintColor = color;
		m_flTintScalar = scalar;
		m_nAlpha = alpha;
	}
	void SetFadeDistances(float start, float end)
	{
		m_flFadeStart = start;
		m_flFadeEnd = end;
	}
	// bits = value | (bits & ~mask) in flag word 0 or 1.
	void SetFlags(int word, uint64 value, uint64 mask) { m_nFlags[word] = value | (m_nFlags[word] & ~mask); }
	void SetLightingOrigin(const Vector& origin)
	{
		m_bHasLightingOrigin = true;
		m_vLightingOrigin = origin;
	}
	void SetShaderAttribute(const char* name, const Vector4D& value)
	{
		m_ShaderAttributeNames.AddToTail(CUtlString(name));
		m_ShaderAttributeValues.AddToTail(value);
	}
};

// Containers made while drawing into a context, in order (null when none); forgetting them frees them.
const CUtlVector<CMeshDrawRecord*>* GetMeshSceneObjects(const CToolRenderContext* context);
void ClearMeshSceneObjects(const CToolRenderContext* context);
