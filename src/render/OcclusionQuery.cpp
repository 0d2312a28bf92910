/*
 * Destroying a query detaches it from its owning device, if it has one.
 */
#include "render/OcclusionQuery.h"

#include "render/Video.h"

OcclusionQuery::~OcclusionQuery() {
    if (owner != nullptr) owner->DetachQuery(this);
}
