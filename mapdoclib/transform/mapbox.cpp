// The box node: an oriented box about the origin whose size is the node's scales.
#include <mapdoclib/transform/mapbox.h>

#include "localboxbounds.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/pivottransforms.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/transformoperation.h>
#include <mathlib/vmatrix.h>
#include <plinth0/strtools_text.h>

// Turns moves, rotations and scalings into changes of a box's origin, angles and scales. The
// corners are computed from the scales on request, so a resize only has to store new scales. A
// request is first reduced to a single matrix, by ComputeOperationMatrix when it carries an
// operation. DoTransform then applies that matrix to the angles or scales before the base node
// receives it.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapBox, CMapBox, CMapNode, 0)

const CMapClassInfo& CMapBox::GetClassInfo()
{
	// No display name: boxes are made only as cordons, image planes and terrain.
	static CMapClassInfo s_Info("CMapBox", "CMapNode", &CMapBox::CreateNode);
	return s_Info;
}

// Constructed during static initialisation. It takes the address of GetClassInfo, whose local
// static is built on first use, so the order in which files initialise does not matter.
static CMapClassRegistration s_MapBoxRegistration(&CMapBox::GetClassInfo);

CMapNode* CMapBox::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeOfType<CMapBox>(file, name, fileName, line);
}

bool CMapBox::IsKindOfMapClassByName(const char* name) const
{
	// A derived class may report its own name through GetMapClassName(), and the literal lets it
	// still answer as a box. Null matches nothing.
	return name && (Z_stricmp_fast(name, GetMapClassName()) == 0 || Z_stricmp_fast(name, "CMapBox") == 0);
}

void CMapBox::OnConstruction()
{
	CMapNode::OnConstruction();
}

void CMapBox::OnDestruction()
{
	CMapNode::OnDestruction();
}

Vector CMapBox::GetLocalMaxs() const
{
	// Scales of (64, 32, 16) give maxs (32, 16, 8) and mins (-32, -16, -8). A negative scale would
	// put the max below the min on that axis.
	return GetScales() * 0.5f;
}

Vector CMapBox::GetLocalMins() const
{
	return GetScales() * -0.5f;
}

void CMapBox::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	SetOwnBoundsFromLocalBox(*this, GetLocalMins(), GetLocalMaxs(), world, local);
}

namespace
{
void To3x4(const VMatrix& m, matrix3x4_t& out)
{
	// The fourth row of the VMatrix is dropped, so any projective part is lost here.
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 4; ++c)
			out[r][c] = m.m[r][c];
	}
}

Vector ColumnLengths(const matrix3x4_t& m)
{
	Vector lengths;
	// A column is the image of one axis, so its length is the factor along it: (0, 2, 0) gives 2,
	// and a pure rotation gives 1 throughout. The sign is lost, so a mirrored axis counts as
	// positive.
	for (int c = 0; c < 3; ++c)
		lengths[c] = Vector(m[0][c], m[1][c], m[2][c]).Length();
	return lengths;
}
} // namespace

void CMapBox::DoTransform(const VMatrix& m, int32 flags)
{
	matrix3x4_t m34;
	To3x4(m, m34);
	const bool aboutOwnOrigin = (flags & TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN) != 0;
	bool keepOrigin = false;
	// Rotation is tested first: a request flagged as both rotation and scale changes the angles
	// and leaves the scales as they are.
	if (flags & TRANSFORM_OPERATION_ROTATE)
	{
		QAngle angles;
		ComputeTransformedAngles(angles, m34, aboutOwnOrigin);
		SetAngles(angles);
		keepOrigin = aboutOwnOrigin;
	}
	else if (flags & TRANSFORM_OPERATION_SCALE)
	{
		Vector factors;
		if (aboutOwnOrigin)
			factors = ColumnLengths(m34);
		else
		{
			// The scale expressed along the box's own axes.
			matrix3x4_t inverseLocal, product;
			GetInverseLocalMatrix(inverseLocal);
			ConcatMatrices3x4(m34, inverseLocal, product);
			factors = ColumnLengths(product);
		}
		const Vector& s = GetScales();
		SetScales(Vector(s.x * factors.x, s.y * factors.y, s.z * factors.z));
		keepOrigin = aboutOwnOrigin;
	}
	// Taken by value before the base call, which may move the origin. A turn or scale about the
	// box's own origin puts this value back.
	const Vector savedOrigin = GetOrigin();
	CMapNode::DoTransform(m, flags);
	// Set again either way so that the setter's side effects run.
	SetOrigin(keepOrigin ? savedOrigin : GetOrigin());
}

void CMapBox::ComputeOperationMatrix(const TransformOperation_t& operation, VMatrix& out)
{
	const uint32 flags = operation.m_nFlags;
	const bool aboutOwnOrigin = (flags & TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN) != 0;
	if (flags & TRANSFORM_OPERATION_SCALE)
	{
		matrix3x4_t scale;
		// About its own origin the box needs bare factors with no translation, so the pivot and
		// its frame are not read.
		if (aboutOwnOrigin)
			MatrixFromScale(operation.m_vScale.x, operation.m_vScale.y, operation.m_vScale.z, scale);
		else if (flags & TRANSFORM_OPERATION_UNIFORM_SCALE)
			ComputeTransformAboutPivot(operation.m_vScale, operation.m_PivotFrame, operation.m_vPivot, scale);
		else
		{
			matrix3x4_t identity;
			SetIdentityMatrix3x4(identity);
			Vector factors;
			ComputeAxisScale(operation.m_vReferenceStart, operation.m_vReferenceEnd, identity, operation.m_PivotFrame,
				factors);
			ComputeTransformAboutPivot(factors, operation.m_PivotFrame, operation.m_vPivot, scale);
		}
		VMatrixFromMatrix3x4(scale, out);
		return;
	}
	if (flags & TRANSFORM_OPERATION_ROTATE)
	{
		Vector axis = operation.m_vAxis;
		// The axis is given in the pivot's frame. It is a direction, so it is rotated but not
		// moved.
		if (!aboutOwnOrigin)
			axis = Matrix3x4RotateVector(operation.m_PivotFrame, axis);
		const float length = axis.Length();
		// A zero axis stays zero, which avoids a division by zero.
		if (length > 0.0f)
			axis = axis * (1.0f / length);
		VMatrixRotationAboutAxis(out, axis, operation.m_flAngle);
		if (!aboutOwnOrigin)
		{
			// Turn about the pivot: t + p - M p, M p taken projectively.
			const Vector& p = operation.m_vPivot;
			// This keeps the pivot fixed. For a half turn about Z with p = (10, 0, 0), M p is
			// (-10, 0, 0), the translation gains (20, 0, 0), and p lands on 10 again.
			Vector mp;
			VMatrixTransformPointProjective(out, p, mp);
			out.m[0][3] += p.x - mp.x;
			out.m[1][3] += p.y - mp.y;
			out.m[2][3] += p.z - mp.z;
		}
		return;
	}
	VMatrixFromMatrix3x4(operation.m_Matrix, out);
}

void CMapBox::DoTransformOperation(const MapTransformRequest_t& request)
{
	VMatrix m;
	if (const TransformOperation_t* operation = GetTransformOperation(request))
		ComputeOperationMatrix(*operation, m);
	else
		VMatrixFromMatrix3x4(request.m_Matrix, m);
	// The flags go on unchanged: the box's children receive this matrix, not the operation.
	DoTransform(m, int32(request.m_nFlags));
}
