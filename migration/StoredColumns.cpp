#include "migration/StoredColumns.h"

const char* const kStoredColumnNames[kStoredColumnCount] = {"f_uidl",
                                                            "f_subject",
                                                            "f_from",
                                                            "f_to",
                                                            "f_cc",
                                                            "f_bcc",
                                                            "f_date",
                                                            "f_size",
                                                            "f_folderid",
                                                            "f_read",
                                                            "f_attachmentcount",
                                                            "f_history",
                                                            "f_tag",
                                                            "f_hasbody",
                                                            "f_deleted",
                                                            "f_mimetext"};
