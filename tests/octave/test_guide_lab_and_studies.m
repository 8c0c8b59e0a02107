function test_guide_lab_and_studies
% The Octave code of the lab workflow (docs/lab-workflow.md) and of the
% planning of studies (docs/studies.md, with fewer studies) runs as
% written and prints what its comments say.
where = 'docs/lab-workflow.md';
[code, ~] = guide_fenced(guide_section(where, '# Trials as labs record them'), 'matlab');
if numel(code) ~= 2
    error('%s shows %d Octave blocks; expected the scoring and the reader''s options.', where, numel(code));
end
printed = guide_run(code, where);
expect_printed(printed, {'set aside: 100 intrusions, 31 distractor letters, 78 repeats', ...
                         'participant 1: C = 54.6 elements/s', '   30   60'}, where);

where = 'docs/studies.md, "Planning a study: power and parameter recovery"';
[code, ~] = guide_fenced(guide_section('docs/studies.md', '## Planning a study: power and parameter recovery'), 'matlab');
if numel(code) ~= 1 || isempty(strfind(code{1}, '''studies'', 200'))
    error('%s shows no Octave study of 200 studies.', where);
end
code{1} = strrep(code{1}, '''studies'', 200', '''studies'', 2');
code{1} = [code{1} char(10) 'printf(''runs: %d\n'', numel(dir(''build/power_runs/*.jsonl'')));'];
printed = guide_run(code, where);
expect_printed(printed, {'runs: 4'}, where);
end

function expect_printed(printed, lines, where)
for k = 1:numel(lines)
    if isempty(strfind(printed, lines{k}))
        error('%s does not print "%s"; it prints:\n%s', where, lines{k}, printed);
    end
end
end
