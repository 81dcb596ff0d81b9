// "dispinfo" block text through the displacement reader; a displacement it accepts is laid on a quadrilateral (taken
// from the first input byte), built, and handed to the mesh builder's quadrant extraction. With the first byte's top
// bit set the text is a whole "solid" block instead: its sides are read and cut into windings, and every displacement
// among them is laid on its side.
#include <mapdoclib/meshes/mapmesh.h>
#include <plinth0/keyvalues.h>
#include <zmftozmap/dispcoreinfo.h>
#include <mathlib/winding.h>
#include <zmftozmap/dispgridtables.h>
#include <zmftozmap/dispquadrants.h>
#include <zmftozmap/solidsides.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 18))
		return 0;
	const uint8_t control = data[0];
	const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
	KeyValues* keys = new KeyValues("dispinfo");
	if (!keys->LoadFromBuffer("dispinfo", text.c_str()))
	{
		keys->deleteThis();
		return 0;
	}
	if (control & 0x80)
	{
		CUtlVector<SolidSide_t> sides;
		CUtlVector<CCoreDispInfo*> displacements;
		int count = 0;
		ParseSolidSides(keys, sides, displacements, &count);
		keys->deleteThis();
		if (sides.Count() != displacements.Count())
			std::abort();
		for (int i = 0; i < sides.Count(); ++i)
		{
			if (sides[i].m_Winding.Count() > MaxWindingPoints)
				std::abort();
			if (displacements[i] && SetDisplacementBaseFromSide(sides[i], displacements[i]))
			{
				TexturePlanePolygon_t face;
				for (int k = 0; k < 4; ++k)
					face.m_Vertices[face.m_Vertices.AddToTail()].m_vPosition = sides[i].m_Winding[k];
				ExtractDisplacementQuadrants(&face, displacements[i], (control & 8) != 0);
			}
		}
		FreeSolidDisplacements(displacements);
		return 0;
	}
	CCoreDispInfo* disp = ReadDisplacementBlock(keys);
	keys->deleteThis();
	if (!disp)
		return 0;

	const int power = disp->GetPower();
	const int side = (1 << power) + 1;
	if (power < DISP_MIN_POWER || power > DISP_MAX_POWER || disp->GetVertices().Count() != side * side ||
		!disp->GridTables() || disp->GridTables()->power != power)
		std::abort();

	DispBaseQuad_t& quad = disp->GetBaseQuad();
	// A square, a sliver or a quadrilateral collapsed to a point, picked by the control byte.
	const float size0 = (control & 3) == 0 ? 0.0f : (control & 3) == 1 ? 1e-6f : 64.0f;
	quad.m_nPointCount = (control & 4) ? 3 : 4;
	quad.m_Points[0] = Vector(0, 0, 0);
	quad.m_Points[1] = Vector(0, size0, 0);
	quad.m_Points[2] = Vector(size0, size0, float(control >> 4));
	quad.m_Points[3] = Vector(size0, 0, 0);
	quad.m_vSAxis = Vector(1, 0, 0);
	quad.m_vTAxis = Vector(0, -1, 0);
	disp->FindStartCorner();
	disp->RotateCornersToStart();
	const bool built = disp->Build();
	if (built != (quad.m_nPointCount == 4))
		std::abort();
	if (built)
	{
		const int n = 1 << power;
		if (disp->GetIndexCount() != 6 * n * n)
			std::abort();
		for (int i = 0; i < disp->GetIndexCount(); ++i)
		{
			if (disp->GetIndices()[i] >= side * side)
				std::abort();
		}
		TexturePlanePolygon_t face;
		for (int i = 0; i < 4; ++i)
			face.m_Vertices[face.m_Vertices.AddToTail()].m_vPosition = quad.m_Points[i];
		ExtractDisplacementQuadrants(&face, disp, (control & 8) != 0);
		const int quadrant = ((1 << (power - 1)) + 1) * ((1 << (power - 1)) + 1);
		if (face.m_DisplacementCorners.Count() != 4 || face.m_DisplacementCorners[3].Count() != quadrant)
			std::abort();
		RemoveDegenerateCorners(face.m_Vertices);
	}
	delete disp;
	return 0;
}
