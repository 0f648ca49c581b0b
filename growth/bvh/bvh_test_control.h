// Test control of the BVH builder; never used by plug-in code.
#pragma once

#include <cstddef>

namespace whbvh::testcontrol {

// Bytes that every BvhBuildWorkspace of the process keeps between builds.
size_t KeptWorkspaceBytes();

}  // namespace whbvh::testcontrol
