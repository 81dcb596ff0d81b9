/*
 * Setup without triangles must still leave exactly one kd-tree entry.
 */
#include <raytrace/raytrace.h>
#include <gtest/gtest.h>
TEST(RayTraceSmoke, Builds) { RayTracingEnvironment env; env.SetupAccelerationStructure(); EXPECT_EQ(env.m_KDTree.Count(), 1); }
