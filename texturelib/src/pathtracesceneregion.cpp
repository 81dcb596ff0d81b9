// The region a provider sets the scene info up for when it has no scene description of its own to lend.
#include <texturelib/pathtracesceneinfo.h>

#include <cstring>

void CPathTraceSceneInfoBase::SetUpForRegion(const float mins[3], const float maxs[3])
{
	m_OwnRegion = PathTraceSceneNode_t();
	std::memcpy(m_OwnRegion.m_vMins, mins, sizeof(m_OwnRegion.m_vMins));
	std::memcpy(m_OwnRegion.m_vMaxs, maxs, sizeof(m_OwnRegion.m_vMaxs));
	SetSceneBounds(&m_OwnRegion);
}
