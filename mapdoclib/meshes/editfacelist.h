// The list of faces an edit's close reads from its record, one per thread kept from close to close: a close of a
// small edit would otherwise allocate it each time. A close inside a close (a listener's own edit) gets a list of its
// own, so no list is ever shared by two readers.
#pragma once

#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlvector.h>

class CEditFaceList
{
public:
	CEditFaceList() : m_bShared(!s_bInUse)
	{
		if (m_bShared)
			s_bInUse = true;
	}
	~CEditFaceList()
	{
		if (!m_bShared)
			return;
		// A list grown by a large edit gives its memory back rather than holding it for the thread's life.
		constexpr int kKeptFaces = 256;
		if (s_Faces.NumAllocated() > kKeptFaces)
			s_Faces.Purge();
		else
			s_Faces.RemoveAll();
		s_bInUse = false;
	}
	CEditFaceList(const CEditFaceList&) = delete;
	CEditFaceList& operator=(const CEditFaceList&) = delete;

	CUtlVector<FaceHandle_t>& Get() { return m_bShared ? s_Faces : m_Own; }

private:
	static inline thread_local CUtlVector<FaceHandle_t> s_Faces;
	static inline thread_local bool s_bInUse = false;
	const bool m_bShared;
	CUtlVector<FaceHandle_t> m_Own;
};
