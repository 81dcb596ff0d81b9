// Trace results as initialised, with the shared default surface and hitbox.
#include <toolrenderutils/modellib/traceresult.h>

#include <plinth0/strtools_text.h>

// Init resets a trace result and points its hitbox and surface at two function-local statics. Each
// is built on the first call and shared by every result after that, so holders must not free them.
const TraceSurfaceDescription_t* GetDefaultTraceSurface()
{
	static const TraceSurfaceDescription_t s_Surface;
	return &s_Surface;
}

CDefaultHitbox::CDefaultHitbox()
	: m_Name("invalid_hitbox"), m_SurfaceProperty("default"), m_BoneName("invalid_bone"), m_BoneToken(m_BoneName.Get())
{
	_Z_strncpy(m_szName, m_Name.Get(), sizeof(m_szName));
	_Z_strncpy(m_szBoneName, m_BoneName.Get(), sizeof(m_szBoneName));
	_Z_strncpy(m_szSurfaceProperty, m_SurfaceProperty.Get(), sizeof(m_szSurfaceProperty));
}

const CDefaultHitbox* GetDefaultHitbox()
{
	static const CDefaultHitbox s_Hitbox;
	return &s_Hitbox;
}

void CTraceResult::Init()
{
	// Both pointers are set to real objects, so a result with no hit can still be read without
	// null checks.
	m_pHitbox = GetDefaultHitbox();
	m_pSurface = GetDefaultTraceSurface();
	m_nFurther0 = 0;
	m_nFurther1[0] = m_nFurther1[1] = m_nFurther1[2] = 0;
	m_Transform = g_IdentityTransform;
	m_nFurther2 = 0;
	m_nFurther3 = 0;
	m_vFurther = Vector(0.0f, 0.0f, 0.0f);
	m_nFurther4 = 0;
	m_flFraction = 1.0f;
	m_nFurther5 = -1;
	m_nFurther6 = -1;
	m_nFurther7 = 0;
	m_nFurther8 = 0;
}
