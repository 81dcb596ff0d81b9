// Where the vertices of an interactive move may go: per vertex an origin and guide points; a vertex with a record
// only slides from its origin towards one of its guide points, a vertex without one stays.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>

struct DravikVertexBaselineRecord_t
{
	Vector m_vOrigin;
	const Vector* m_pGuidePoints = nullptr;
	int m_nGuideCount = 0;
};

class CDravikVertexBaseline
{
public:
	// Records the vertex's origin and guide points (copied); a second call for a vertex replaces its record.
	void Add(const VertexHandle_t& hVertex, const Vector& origin, const Vector* pGuidePoints, int nGuideCount)
	{
		Entry_t entry{origin, m_GuidePoints.Count(), nGuideCount};
		for (int i = 0; i < nGuideCount; ++i)
			m_GuidePoints.AddToTail(pGuidePoints[i]);
		m_Records.InsertOrReplace(hVertex.m_nHandle, entry);
	}
	// False when the vertex has no record.
	bool Find(const VertexHandle_t& hVertex, DravikVertexBaselineRecord_t& out) const
	{
		const int i = m_Records.Find(hVertex.m_nHandle);
		if (i < 0)
			return false;
		const Entry_t& entry = m_Records.Element(i);
		out.m_vOrigin = entry.m_vOrigin;
		out.m_pGuidePoints = m_GuidePoints.Base() + entry.m_nFirstGuide;
		out.m_nGuideCount = entry.m_nGuideCount;
		return true;
	}
	bool IsEmpty() const { return m_Records.Count() == 0; }

private:
	struct Entry_t
	{
		Vector m_vOrigin;
		int m_nFirstGuide = 0;
		int m_nGuideCount = 0;
	};
	// Keyed by the handle word.
	CUtlHashMap<uint32, Entry_t> m_Records;
	CUtlVector<Vector> m_GuidePoints;
};
