/*
 * Hands out a single process-wide counters object, built on the first call.
 */
#include "plants/driver_counts.h"

WildholdDriverCounts& DriverCounts() {
  static WildholdDriverCounts counts;
  return counts;
}
