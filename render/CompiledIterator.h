#pragma once

#include "lang/frontend/FunctionSignature.h"
#include <cstdint>
#include <vector>

/// Entry points of compiled transform code. Real is double on the CPU; every struct travels by pointer.

/// Init function of an affine map or a variation: writes its struct of reals (in field order) to result.
typedef void (*CompiledInitFn)(double* result, double time, const double* input_real_data);
/// Eval function of a variation, and the whole transform function: writes the transformed point (x, y) to result.
/// The pointer arguments must be distinct and 16-byte aligned; the random arrays hold 64 values each.
typedef void (*CompiledEvalFn)(double* result, const double* point, const double* internal_real_data,
	const double* unit_rnd, const double* gauss_rnd);

/// One compiled affine map or variation instance. A plain record, so tests can plug in C++ functions.
struct CompiledVariation
{
	Virel::FunctionSignature init_sig;
	Virel::FunctionSignature eval_sig;
	uint32_t internal_data_offset = 0; ///< Index in internal_real_data where the init result is stored.
	CompiledInitFn init_fn = nullptr;
	CompiledEvalFn eval_fn = nullptr; ///< Null for affine maps.
};

/// The compiled form of one transform (one iterator, or the camera's viewing transform).
struct CompiledIterator
{
	CompiledVariation pre_affine;
	CompiledVariation post_affine; ///< init_fn stays null when the transform has no post affine.
	std::vector<CompiledVariation> pre_variations;
	std::vector<CompiledVariation> variations;
	std::vector<CompiledVariation> post_variations;
	uint32_t num_unit_randoms = 0;  ///< At most 64.
	uint32_t num_gauss_randoms = 0; ///< At most 64.
	Virel::FunctionSignature xf_func_sig;
	CompiledEvalFn xf_func = nullptr;
};
