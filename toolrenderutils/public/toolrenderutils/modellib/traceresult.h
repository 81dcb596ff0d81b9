// The result record of ray and hull queries (the navigation mesh's and the document's particle queries) as it is
// initialised, and the shared default hitbox it names.
#pragma once

#include <toolrenderutils/modellib/posetransform.h>

#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>

// The surface of a trace that hit no described surface: physics keeps one global "default" surface, which this
// record stands in for (physics is not part of this program).
struct TraceSurfaceDescription_t
{
	const char* m_pName = "default";
};
const TraceSurfaceDescription_t* GetDefaultTraceSurface();

// A hitbox as traces name it. The default one is made on first use and kept until exit.
struct CDefaultHitbox
{
	CDefaultHitbox();

	CUtlString m_Name;
	CUtlString m_SurfaceProperty;
	CUtlString m_BoneName;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	int32 m_nFurther0 = 0;
	CUtlStringToken m_BoneToken;
	int32 m_nFurther1 = 0;
	int16 m_nFurther2 = 0;
	int32 m_nFurther3 = 0;
	uint16 m_nFurther4 = 0;
	uint32 m_nFurther5 = 0;
	uint8 m_nFurther6 = 0;
	Vector4D m_vFurther{0.0f, 0.0f, 0.0f, 1.0f};
	Quaternion m_Rotation;
	// The three names again, each cut to 15 characters and terminated.
	char m_szName[16] = {};
	char m_szBoneName[16] = {};
	char m_szSurfaceProperty[16] = {};
};
// "invalid_hitbox" on bone "invalid_bone" with surface "default".
const CDefaultHitbox* GetDefaultHitbox();

class CTraceResult
{
public:
	// Makes the default hitbox on the first call, then sets every member but the 64 bytes left as they were.
	void Init();

	const TraceSurfaceDescription_t* m_pSurface = nullptr;
	uint64 m_nFurther0 = 0;
	const CDefaultHitbox* m_pHitbox = nullptr;
	uint64 m_nFurther1[3] = {};
	PoseTransform_t m_Transform;
	// Not initialised by Init.
	uint8 m_Unset[64];
	uint64 m_nFurther2 = 0;
	int32 m_nFurther3 = 0;
	Vector m_vFurther{0.0f, 0.0f, 0.0f};
	int32 m_nFurther4 = 0;
	float m_flFraction = 1.0f;
	int32 m_nFurther5 = -1;
	int16 m_nFurther6 = -1;
	uint8 m_nFurther7 = 0;
	uint16 m_nFurther8 = 0;
};
