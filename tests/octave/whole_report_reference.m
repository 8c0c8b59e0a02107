function p = whole_report_reference(F, K, R, n)
  % P(the store holds exactly the elements of R).
  p = store_content_probability(F, K, set_code(R), numel(R), n);
end
