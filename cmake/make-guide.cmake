# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DCMARK=... -DSOURCE=LEIA-ME.md -DOUTPUT=LEIA-ME.html -P make-guide.cmake
execute_process(COMMAND ${CMARK} --to html ${SOURCE} OUTPUT_VARIABLE body RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmark could not read ${SOURCE}")
endif()
file(WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"pt-BR\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>Guia do Parlume</title>
</head>
<body>
${body}</body>
</html>
")
