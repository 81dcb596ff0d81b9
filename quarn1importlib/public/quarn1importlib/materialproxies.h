// Old material proxies (texture scroll, texture transform driven by a sine, digit counters) as expressions of the
// new material's DynamicParams block.
#pragma once

#include <cstddef>

class KeyValues;

// One row of a variable map: the old variable a proxy writes and the new parameters for offset, rotation, scale.
struct ProxyVarMapping_t
{
	const char* m_pOldVar;
	const char* m_pOffsetParam;
	const char* m_pRotationParam;
	const char* m_pScaleParam;
};

void ProcessCounterProxy(KeyValues* newMaterial, KeyValues* proxies);
void ProcessTextureScrollProxy(KeyValues* newMaterial, KeyValues* proxies, KeyValues* scrollProxy, int rowCount,
                               const ProxyVarMapping_t* map);
void ProcessTextureTransformProxy(KeyValues* newMaterial, KeyValues* proxies, KeyValues* transformProxy, int rowCount,
                                  const ProxyVarMapping_t* map);
// The lerp-of-sine expression of a Sine proxy block, cut to bufferSize.
void FormatSineProxyExpression(char* buffer, std::size_t bufferSize, KeyValues* sineProxy);
