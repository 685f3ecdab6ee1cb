/*
 * Holds the one installed context pointer and falls back to a neutral default without it.
 */
#include "world/rules/RulesContext.h"

namespace {

RulesContext neutralContext;
RulesContext* installed = nullptr;

}  // namespace

RulesContext& RulesContext::current() {
    return installed ? *installed : neutralContext;
}

void RulesContext::install(RulesContext* ctx) {
    installed = ctx;
}
