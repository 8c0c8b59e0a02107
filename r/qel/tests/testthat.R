library(testthat)
library(qel)

test_check("qel")
