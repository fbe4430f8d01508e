#pragma once
// The receipt recogniser's public interface.
#include "extractor/amounts.h"
#include "extractor/ocr.h"
#include "extractor/pdf_text.h"
#include "extractor/totals.h"
