#pragma once
// The Authenticode digest of a PE image: every byte from the start of the file
// up to the certificate table, except the CheckSum field and the
// certificate-table directory entry. Read in chunks, never the whole file.

#include "signature/imagelayout.h"

#include <vector>

typedef struct evp_md_st EVP_MD;

// The digests of the image with each of Mds, in one pass over the file, in
// the order of Mds; empty when the file could not be read to the table.
std::vector<std::vector<unsigned char>> AuthenticodeDigests(const peimage::TByteSource& Source, const TSignatureLayout& Layout,
                                                            const std::vector<const EVP_MD*>& Mds);
