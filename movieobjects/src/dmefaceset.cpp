// Face sets: polygons as runs of vertex indices closed by -1.
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmematerial.h>

#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>

#include <cstdint>

// Keeps polygons of any size in one flat index array and scans it for their lengths and number,
// with the -1 entries as the only boundaries.
IMPLEMENT_DME_CLASS(DmeFaceSet, CDmeFaceSet, CDmElement)

void CDmeFaceSet::OnConstruction()
{
	BaseClass::OnConstruction();
	m_Faces.Init(this, "faces");
	m_Material.Init(this, "material");
}

// Returns where the new entries start, which is the old size. A count that is zero, negative or
// too large inserts nothing.
int CDmeFaceSet::AddIndices(int count)
{
	const int first = m_Faces.Count();
	// The new end must be an int too.
	if (count > 0 && count <= INT32_MAX - first)
		m_Faces.InsertMultipleBefore(first, count);
	return first;
}

// The closing -1 is not counted, so the next polygon starts at first + result + 1: in 0 1 2 -1 3 4
// 5 6 -1, first 0 gives 3 and first 4 gives 4.
int CDmeFaceSet::GetNextPolygonVertexCount(int first) const
{
	if (first < 0 || first >= m_Faces.Count())
		return 0;
	int end = first;
	while (end < m_Faces.Count() && m_Faces[end] != -1)
		++end;
	return end - first;
}

// Empty runs are skipped and a last run without its -1 still counts: 0 1 2 -1 -1 3 4 5 gives 2.
int CDmeFaceSet::GetPolygonCount() const
{
	int polygons = 0;
	bool open = false;
	for (int i = 0; i < m_Faces.Count(); ++i)
	{
		if (m_Faces[i] == -1)
		{
			polygons += open ? 1 : 0;
			open = false;
		}
		else
			open = true;
	}
	return polygons + (open ? 1 : 0);
}

CDmElement* CDmeFaceSet::GetMaterial() const
{
	return DmResolveElementHandle(m_Material.GetHandle());
}
